// The generator refuses what must not reach the server or the runtime: each
// case breaks one copy of the documents and expects the error that names it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { GenerationError, loadDocuments, loadSchema } from '../lib/documents.mjs';
import { buildModel } from '../lib/model.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const { schema, ast } = loadSchema(join(root, 'schema/schema.graphql'));

function generateWith(files) {
  const dir = mkdtempSync(join(tmpdir(), 'graphql-documents-'));
  cpSync(join(root, 'documents'), dir, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  try {
    buildModel(schema, ast, loadDocuments(dir, schema));
    return [];
  } catch (error) {
    if (!(error instanceof GenerationError)) throw error;
    return error.messages;
  }
}

const cases = [
  ['a field the schema does not have', { 'Me.graphql': 'query Me { me { __typename id nickname } }\n' }, 'Cannot query field "nickname"'],
  ['a variable of the wrong type', { 'DevicePasskeys.graphql': 'query DevicePasskeys($deviceId: String!) { me { __typename id orbadges { __typename id passkeys(deviceId: $deviceId) { __typename ...PasskeyFields } relyingPartyIds } } }\n' }, 'Variable "$deviceId" of type "String!" used in position expecting type "ID!"'],
  ['an inline fragment that can never apply', { 'MarkDeviceSeen.graphql': 'mutation MarkDeviceSeen($input: MarkDeviceSeenInput!) { markDeviceSeen(input: $input) { __typename errors { __typename ... on Error { message } ... on InvalidInstallIdError { code } } } }\n' }, 'can never be of type "InvalidInstallIdError"'],
  ['a fragment no operation spreads', { 'Unused.graphql': 'fragment Unused on Device { __typename id }\n' }, 'spread by no operation'],
  ['an error inside a fragment names its file', { 'PasskeyFields.graphql': 'fragment PasskeyFields on Passkey { __typename id secret }\n' }, 'PasskeyFields.graphql'],
  ['two lines', { 'AppMetadata.graphql': 'query AppMetadata {\n appMetadata { __typename links { __typename termsOfUse privacyPolicy } } }\n' }, 'must be a single line'],
  ['two blanks', { 'AppMetadata.graphql': 'query AppMetadata { appMetadata {  __typename links { __typename termsOfUse privacyPolicy } } }\n' }, 'single blanks'],
  ['no final line feed', { 'AppMetadata.graphql': 'query AppMetadata { appMetadata { __typename links { __typename termsOfUse privacyPolicy } } }' }, 'exactly one line feed'],
  ['a brace without its blank', { 'AppMetadata.graphql': 'query AppMetadata { appMetadata { __typename links {__typename termsOfUse privacyPolicy } } }\n' }, 'blank after "{"'],
  ['__typename not first', { 'AppMetadata.graphql': 'query AppMetadata { appMetadata { links { __typename termsOfUse privacyPolicy } __typename } }\n' }, 'ask for __typename first'],
  ['a file named apart from its definition', { 'Wrong.graphql': 'query Other { me { __typename id } }\n' }, 'must be named Other.graphql'],
  ['an alias', { 'Extra.graphql': 'query Extra { me { __typename key: id } }\n' }, 'aliases are not supported'],
  ['a directive', { 'Extra.graphql': 'query Extra($with: Boolean!) { me { __typename id @include(if: $with) } }\n' }, 'directives are not supported'],
];

test('invalid documents fail the generation and name the fault', () => {
  assert.deepEqual(generateWith({}), [], 'the stored documents themselves are valid');
  for (const [name, files, expected] of cases) {
    const messages = generateWith(files);
    assert.ok(messages.some((m) => m.includes(expected)), `${name}: expected "${expected}" in ${JSON.stringify(messages)}`);
  }
});

test('--check passes on the checked-in model', () => {
  const result = spawnSync(process.execPath, [join(here, '..', 'generate.mjs'), '--check'], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
});
