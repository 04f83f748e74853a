#!/usr/bin/env node
// Checks captured GraphQL request bodies against the schema, as the server
// would: the body's form, its query against graphql-js's standard rules, the
// named operation, and the variables coerced to their declared types (a
// missing required input field, an unknown one, a one-of with other than one
// member all fail). The app sends only its own documents, so the query must
// also be, byte for byte, the text the named operation's document gives.
//
//   node validate.mjs <request.json>...      ("-" reads standard input)
//
// Prints "ok <operationName>" per body; on any error prints the errors to
// standard error and exits with 1 (2 when a file cannot be read).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { requireGraphQL } from './lib/requireGraphQL.mjs';

if (!requireGraphQL()) process.exit(2);
const { Kind, getVariableValues, parse, specifiedRules, validate } = await import('graphql');
const { loadDocuments, loadSchema } = await import('./lib/documents.mjs');

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const BODY_MEMBERS = new Set(['operationName', 'query', 'variables', 'extensions']);

export function validateBody(body, schema, documents) {
  const errors = [];
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return ['the body is not a JSON object'];
  for (const key of Object.keys(body)) {
    if (!BODY_MEMBERS.has(key)) errors.push(`unexpected member "${key}"`);
  }
  if (typeof body.query !== 'string') errors.push('"query" must be a text');
  if (typeof body.operationName !== 'string') errors.push('"operationName" must be a text');
  if ('variables' in body && (body.variables === null || typeof body.variables !== 'object' || Array.isArray(body.variables))) {
    errors.push('"variables", when present, must be an object');
  }
  if ('extensions' in body && (body.extensions === null || typeof body.extensions !== 'object' || Array.isArray(body.extensions))) {
    errors.push('"extensions", when present, must be an object');
  }
  if (errors.length) return errors;

  let document;
  try {
    document = parse(body.query);
  } catch (error) {
    return [`query: ${error.message}`];
  }
  errors.push(...validate(schema, document, specifiedRules).map((e) => `query: ${e.message}`));
  const operation = document.definitions.find(
    (d) => d.kind === Kind.OPERATION_DEFINITION && d.name?.value === body.operationName,
  );
  if (!operation) return [...errors, `the query defines no operation "${body.operationName}"`];

  const known = documents.operations.find((o) => o.name === body.operationName);
  if (!known) errors.push(`"${body.operationName}" is none of the app's operations`);
  else if (known.queryDocument !== body.query) errors.push(`the query is not the stored document of ${body.operationName}`);

  const declared = operation.variableDefinitions ?? [];
  if (!declared.length && 'variables' in body) errors.push('an operation without variables sends no "variables" member');
  if (declared.length && !('variables' in body)) errors.push('an operation with variables sends a "variables" member');
  const variables = body.variables ?? {};
  for (const name of Object.keys(variables)) {
    if (!declared.some((d) => d.variable.name.value === name)) errors.push(`variables: "${name}" is not declared`);
  }
  const coerced = getVariableValues(schema, declared, variables);
  if (coerced.errors) errors.push(...coerced.errors.map((e) => `variables: ${e.message}`));
  return errors;
}

function main(paths) {
  if (!paths.length) {
    console.error('usage: node validate.mjs <request.json>... ("-" for standard input)');
    return 2;
  }
  const { schema } = loadSchema(join(root, 'schema/schema.graphql'));
  const documents = loadDocuments(join(root, 'documents'), schema);
  let failed = false;
  for (const path of paths) {
    let text;
    try {
      text = readFileSync(path === '-' ? 0 : path, 'utf8');
    } catch (error) {
      console.error(`${path}: ${error.message}`);
      return 2;
    }
    let body;
    try {
      body = JSON.parse(text);
    } catch (error) {
      console.error(`${path}: not JSON: ${error.message}`);
      failed = true;
      continue;
    }
    const errors = validateBody(body, schema, documents);
    if (errors.length) {
      failed = true;
      for (const error of errors) console.error(`${path}: ${error}`);
    } else {
      console.log(`ok ${body.operationName}`);
    }
  }
  return failed ? 1 : 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  process.exitCode = main(process.argv.slice(2));
}
