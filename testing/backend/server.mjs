#!/usr/bin/env node
// The local back end for development, the demo run and the end-to-end tests.
//
//   node server.mjs --state DIR [--port N] [--seed FILE] [--test-hooks]
//                   [--rotate] [--new-device-on-re-registration]
//
// Listens on 127.0.0.1 only (port 0, the default, takes a free one) and
// prints one JSON line: the port, the auth and API base URLs, the relying
// party's challenge and check URLs, the auth domain (the sign-in's relying
// party) and, with --test-hooks, the test hooks' base URL. The state lives
// in DIR and carries over a restart; --seed (default: seed.json beside this
// file) fills a DIR that holds none yet. Stops on SIGTERM or SIGINT, and when
// its standard input, a pipe, closes.
//
//   --rotate                          a refresh answers a new refresh token
//                                     and the one it used stops working
//   --new-device-on-re-registration   the same install id registered again
//                                     gets a new device (default: the same
//                                     device, with its passkeys)
import { fstatSync } from 'node:fs';
import { startBackend, DEFAULT_SEED } from './lib/Backend.mjs';

const USAGE =
  'usage: node server.mjs --state DIR [--port N] [--seed FILE] [--test-hooks] [--rotate] [--new-device-on-re-registration]';

function parse(argv) {
  const options = { seedPath: DEFAULT_SEED, port: 0 };
  const flags = { '--test-hooks': 'testHooks', '--rotate': 'rotate', '--new-device-on-re-registration': 'newDeviceOnReRegistration' };
  for (let i = 0; i < argv.length; i += 1) {
    const word = argv[i];
    if (Object.hasOwn(flags, word)) {
      options[flags[word]] = true;
      continue;
    }
    const value = argv[i + 1];
    if (!['--state', '--port', '--seed'].includes(word) || value === undefined) throw new Error(`unexpected "${word}"`);
    i += 1;
    if (word === '--state') options.stateDir = value;
    if (word === '--seed') options.seedPath = value;
    if (word === '--port') {
      if (!/^\d+$/.test(value) || Number(value) > 65535) throw new Error(`"${value}" is no port`);
      options.port = Number(value);
    }
  }
  if (!options.stateDir) throw new Error('--state is required');
  return options;
}

let options;
try {
  options = parse(process.argv.slice(2));
} catch (error) {
  console.error(`${error.message}\n${USAGE}`);
  process.exit(2);
}

let backend;
try {
  backend = await startBackend(options);
} catch (error) {
  console.error(`backend: ${error.message}`);
  process.exit(1);
}

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await backend.close();
  process.exit(0);
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
// Only a pipe or a socket "closes": a terminal or /dev/null as the input of
// a server started by hand or in the background must not stop it.
const input = fstatSync(0);
if (input.isFIFO() || input.isSocket()) {
  process.stdin.on('end', stop);
  process.stdin.on('error', stop);
  process.stdin.resume();
}

// Only now: whoever reads the line may stop the server at once.
process.stdout.write(`${JSON.stringify(backend.urls)}\n`);
