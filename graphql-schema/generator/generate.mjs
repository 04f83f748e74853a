#!/usr/bin/env node
// Validates the app's GraphQL documents against the schema and generates the
// C++ operation model from them.
//
//   node generate.mjs           writes the generated files
//   node generate.mjs --check   fails when a generated file differs from
//                               what the schema and documents give
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { requireGraphQL } from './lib/requireGraphQL.mjs';

if (!requireGraphQL()) process.exit(2);
const { emitAll } = await import('./lib/cpp.mjs');
const { GenerationError, loadDocuments, loadSchema } = await import('./lib/documents.mjs');
const { buildModel } = await import('./lib/model.mjs');

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const generatedDirectories = ['include/graphql-schema/generated', 'src/generated'];

function generate() {
  const { schema, ast } = loadSchema(join(root, 'schema/schema.graphql'));
  const documents = loadDocuments(join(root, 'documents'), schema);
  return emitAll(buildModel(schema, ast, documents));
}

function existingFiles() {
  const files = [];
  for (const directory of generatedDirectories) {
    const path = join(root, directory);
    if (!existsSync(path)) continue;
    for (const name of readdirSync(path)) {
      if (name.startsWith('.')) continue;
      files.push(`${directory}/${name}`);
    }
  }
  return files;
}

function main() {
  const check = process.argv.includes('--check');
  let files;
  try {
    files = generate();
  } catch (error) {
    if (!(error instanceof GenerationError)) throw error;
    for (const message of error.messages) console.error(message);
    console.error(`${error.messages.length} error(s); nothing generated`);
    return 1;
  }
  const stale = existingFiles().filter((path) => !(path in files));
  if (check) {
    const drifted = Object.entries(files)
      .filter(([path, text]) => !existsSync(join(root, path)) || readFileSync(join(root, path), 'utf8') !== text)
      .map(([path]) => path);
    for (const path of [...drifted, ...stale]) console.error(`out of date: graphql-schema/${path}`);
    if (drifted.length || stale.length) {
      console.error('run `node graphql-schema/generator/generate.mjs` and commit the result');
      return 1;
    }
    console.log(`generated model is up to date (${Object.keys(files).length} files)`);
    return 0;
  }
  for (const path of stale) rmSync(join(root, path));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    const full = join(root, path);
    if (!existsSync(full) || readFileSync(full, 'utf8') !== text) writeFileSync(full, text);
  }
  console.log(`wrote ${Object.keys(files).length} files under ${relative(process.cwd(), root) || '.'}`);
  return 0;
}

process.exitCode = main();
