// The request validator, as the transport's tests call it: a table of bodies
// it must pass or refuse, and the command's exit codes.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { loadDocuments, loadSchema } from '../lib/documents.mjs';
import { validateBody } from '../validate.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const { schema } = loadSchema(join(root, 'schema/schema.graphql'));
const documents = loadDocuments(join(root, 'documents'), schema);
const documentOf = (name) => documents.operations.find((o) => o.name === name).queryDocument;

const body = (operationName, variables, extra = {}) => ({
  operationName,
  query: documentOf(operationName),
  ...(variables === undefined ? {} : { variables }),
  ...extra,
});
const credentialInput = (more = {}) => ({
  orbadgeId: 'b1',
  deviceId: 'd1',
  devicePublicKey: 'pk',
  credentialId: 'cid',
  challenge: 'ch',
  rpId: 'example.com',
  ...more,
});

const cases = [
  ['a query without variables', body('Me'), []],
  ['a query with its variable', body('DevicePasskeys', { deviceId: '' }), []],
  ['the client naming itself in extensions', body('AppMetadata', undefined, { extensions: { clientLibrary: { name: 'kavori', version: '1' } } }), []],
  ['explicit nulls for nullable fields', body('RegisterDevice', { input: { installId: 'i', appVersion: null, osVersion: null, model: null, locale: null, timeZone: null } }), []],
  ['an attestation with exactly one member', body('CreatePasskeyCredential', { input: credentialInput({ attestation: { appleMacAppAttestation: { keyId: 'k', attestationObject: 'o' } } }) }), []],
  ['variables sent for an operation without any', body('Me', {}), ['sends no "variables"']],
  ['no variables for an operation with some', body('RegisterDevice'), ['sends a "variables" member', 'of required type']],
  ['a required input field left out', body('RegisterDevice', { input: {} }), ['installId']],
  ['a required input field null', body('MarkDeviceSeen', { input: { deviceId: null } }), ['deviceId']],
  ['an input field the schema does not know', body('MarkDeviceSeen', { input: { deviceId: 'd', seenAt: 1 } }), ['seenAt']],
  ['a Boolean sent as text', body('MarkDeviceSeen', { input: { deviceId: 'd', biometricUnlock: 'yes' } }), ['biometricUnlock']],
  ['an attestation with two members', body('CreatePasskeyCredential', { input: credentialInput({ attestation: { appleMacAppAttestation: { keyId: 'k', attestationObject: 'o' }, appleAppAttestation: { keyId: 'k', attestationObject: 'o' } } }) }), ['Exactly one key']],
  ['an attestation whose member is null', body('CreatePasskeyCredential', { input: credentialInput({ attestation: { appleMacAppAttestation: null } }) }), ['must be non-null']],
  ['an undeclared variable', body('DevicePasskeys', { deviceId: 'd', other: 1 }), ['"other" is not declared']],
  ['a query text that is not the stored document', { ...body('Me'), query: documentOf('Me').replace(' profilePicture', '') }, ['not the stored document']],
  ['a query the schema refuses', { ...body('Me'), query: 'query Me { me { __typename nickname } }' }, ['Cannot query field "nickname"']],
  ['an operation name the query does not define', { ...body('Me'), operationName: 'You' }, ['no operation "You"']],
  ['a member a request body does not have', body('Me', undefined, { id: 'x' }), ['unexpected member "id"']],
];

test('request bodies: which pass and why the others fail', () => {
  for (const [name, request, expected] of cases) {
    const errors = validateBody(request, schema, documents);
    if (!expected.length) {
      assert.deepEqual(errors, [], name);
    } else {
      for (const fragment of expected) {
        assert.ok(errors.some((e) => e.includes(fragment)), `${name}: expected an error with "${fragment}", got ${JSON.stringify(errors)}`);
      }
    }
  }
});

test('the command exits 0 for valid bodies and 1 for any invalid one', () => {
  const dir = mkdtempSync(join(tmpdir(), 'graphql-validate-'));
  const good = join(dir, 'good.json');
  const bad = join(dir, 'bad.json');
  writeFileSync(good, JSON.stringify(body('DevicePasskeys', { deviceId: 'd' })));
  writeFileSync(bad, JSON.stringify(body('RegisterDevice', { input: {} })));
  const run = (...files) => spawnSync(process.execPath, [join(here, '..', 'validate.mjs'), ...files], { encoding: 'utf8' });

  const passing = run(good);
  assert.equal(passing.status, 0, passing.stderr);
  assert.match(passing.stdout, /^ok DevicePasskeys$/m);

  const failing = run(good, bad);
  assert.equal(failing.status, 1);
  assert.match(failing.stderr, /bad\.json: variables: .*installId/);

  const notJSON = join(dir, 'broken.json');
  writeFileSync(notJSON, '{"operationName":');
  assert.equal(run(notJSON).status, 1);
  assert.equal(run(join(dir, 'missing.json')).status, 2);

  const piped = spawnSync(process.execPath, [join(here, '..', 'validate.mjs'), '-'], { input: readFileSync(good), encoding: 'utf8' });
  assert.equal(piped.status, 0, piped.stderr);
});
