// The server's whole state in one JSON file in its folder, rewritten whole
// after every change: written to a temporary file beside it, flushed to the
// disk, then renamed over the old one, so that a reader (or a restart after a
// crash) finds either the state before a change or the state after it, never
// part of one.
import { closeSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, writeSync } from 'node:fs';
import { join } from 'node:path';

export const STATE_FILE = 'state.json';
const VERSION = 1;

export class StateError extends Error {}

// The entry of a map of the state under a key that came from outside: only
// the map's own entries count, never what every object inherits.
export function own(map, key) {
  return typeof key === 'string' && Object.hasOwn(map, key) ? map[key] : undefined;
}

export function writeFileAtomically(path, text, mode = 0o600) {
  const temporary = `${path}.${process.pid}.tmp`;
  const file = openSync(temporary, 'w', mode);
  try {
    writeSync(file, text);
    fsyncSync(file);
  } finally {
    closeSync(file);
  }
  renameSync(temporary, path);
  // The rename itself is on the disk only once the folder is.
  const folder = openSync(join(path, '..'), 'r');
  try {
    fsyncSync(folder);
  } finally {
    closeSync(folder);
  }
}

export class StateStore {
  // Opens the state in `folder`, or makes it with `initial()` when the
  // folder holds none yet. A state file that cannot be read is an error:
  // it is never replaced.
  constructor(folder, initial) {
    this.folder = folder;
    this.path = join(folder, STATE_FILE);
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    let text;
    try {
      text = readFileSync(this.path, 'utf8');
    } catch (error) {
      if (error.code !== 'ENOENT') throw new StateError(`cannot read ${this.path}: ${error.message}`);
    }
    if (text === undefined) {
      this.data = { version: VERSION, ...initial() };
      this.save();
      this.created = true;
      return;
    }
    try {
      this.data = JSON.parse(text);
    } catch (error) {
      throw new StateError(`${this.path} is not JSON: ${error.message}`);
    }
    if (this.data?.version !== VERSION) throw new StateError(`${this.path} is not a state of version ${VERSION}`);
    this.savedText = text;
    this.created = false;
  }

  // Writes the state as it is now, when it changed. When the write fails
  // the state goes back to what was last written, so that memory never runs
  // ahead of the disk.
  save() {
    const text = JSON.stringify(this.data);
    if (text === this.savedText) return;
    try {
      writeFileAtomically(this.path, text);
    } catch (error) {
      if (this.savedText !== undefined) this.data = JSON.parse(this.savedText);
      throw error;
    }
    this.savedText = text;
  }

  // Drops what changed since the last write: the work that changed it failed.
  revert() {
    this.data = JSON.parse(this.savedText);
  }
}
