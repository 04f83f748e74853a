// The state: made from the seed, carried over a restart, written whole or
// not at all, and never replaced when it cannot be read.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { startBackend } from '../lib/Backend.mjs';
import { ManualClock, seedWith, temporaryFolder, testBackend } from './support.mjs';

test('everything carries over a restart', async (t) => {
  const clock = new ManualClock();
  const first = await testBackend(t, { clock, keepState: true });
  const session = await first.client.signIn();
  const deviceId = await first.client.registeredDevice(session);
  const passkey = await first.client.registeredPasskey(session, deviceId, 'orbadge-contoso', 'contoso.example');
  await first.close();

  const second = await testBackend(t, { clock, stateDir: first.stateDir });
  // The same tokens, the same device with its passkey.
  const listing = await second.client.graphQL(session, 'DevicePasskeys', { deviceId });
  assert.equal(listing.status, 200);
  assert.deepEqual(listing.json.data.me.orbadges[1].passkeys.map((p) => p.id), [passkey.id]);
  assert.equal((await second.client.refresh(session.key, session.refresh_token)).status, 200);
  assert.equal(await second.client.registeredDevice(session), deviceId);
});

test('a state that cannot be read stops the start, and stays as it was', async () => {
  const stateDir = temporaryFolder();
  writeFileSync(join(stateDir, 'state.json'), '{"version":1,');
  await assert.rejects(startBackend({ stateDir, log: () => {} }), /is not JSON/);
  assert.equal(readFileSync(join(stateDir, 'state.json'), 'utf8'), '{"version":1,');
  writeFileSync(join(stateDir, 'state.json'), '{"version":7}');
  await assert.rejects(startBackend({ stateDir, log: () => {} }), /not a state of version 1/);
});

test('a seed with a mistake is named and nothing is written', async () => {
  for (const [change, message] of [
    [(s) => delete s.authDomain, /authDomain must be a text/],
    [(s) => (s.persons[0].orbadges[0].organizationId = 'org-none'), /organizationId must name an organization/],
    [(s) => (s.persons[0].phonePasskey.privateKey.d = 'AAAA'), /privateKey/],
    [(s) => (s.persons[0].attributes[0].type = 'FAX'), /must be EMAIL or PHONE/],
    [(s) => s.persons.push(s.persons[0]), /is used twice/],
  ]) {
    const stateDir = temporaryFolder();
    await assert.rejects(async () => {
      const started = await startBackend({ stateDir, seedPath: seedWith(change), log: () => {} });
      await started.close();
    }, message);
    assert.deepEqual(readdirSync(stateDir), []);
  }
});

test('a change that cannot be written is not answered as done, and nothing of it stays', async (t) => {
  const { client, stateDir, store, logs } = await testBackend(t);
  const session = await client.signIn();
  const before = readFileSync(join(stateDir, 'state.json'), 'utf8');
  // The temporary file's name taken by a folder: the write fails.
  const blocker = join(stateDir, `state.json.${process.pid}.tmp`);
  mkdirSync(blocker);
  const answer = await client.graphQL(session, 'RegisterDevice', { input: { installId: 'E621E1F8-C36C-495A-93FC-0C247A3E6E5F' } });
  assert.equal(answer.status, 503);
  assert.equal(readFileSync(join(stateDir, 'state.json'), 'utf8'), before);
  assert.deepEqual(store.data.devices, {});
  assert.match(logs.join('\n'), /could not be written/);
  // Once the disk takes writes again, so does the server.
  rmdirSync(blocker);
  assert.equal((await client.graphQL(session, 'RegisterDevice', { input: { installId: 'E621E1F8-C36C-495A-93FC-0C247A3E6E5F' } })).status, 200);
  assert.equal(existsSync(blocker), false);
});

test('the test hooks expire, revoke and forget', async (t) => {
  const { client } = await testBackend(t);
  const session = await client.signIn();
  const other = await client.signIn();

  assert.deepEqual(await client.hook('expire-access-tokens'), { count: 2 });
  assert.equal((await client.graphQL(session, 'Me')).status, 401);
  const renewed = { ...session, ...(await client.refresh(session.key, session.refresh_token)).json };
  assert.equal((await client.graphQL(renewed, 'Me')).status, 200);

  assert.deepEqual(await client.hook('revoke-grant', { thumbprint: session.key.thumbprint }), { count: 1 });
  assert.equal((await client.refresh(session.key, session.refresh_token)).json.error, 'invalid_grant');
  assert.equal((await client.refresh(other.key, other.refresh_token)).status, 200);
  assert.deepEqual(await client.hook('revoke-grant'), { count: 1 });
  assert.equal((await client.refresh(other.key, other.refresh_token)).json.error, 'invalid_grant');
  assert.deepEqual(await client.hook('forget-device', { deviceId: 'device-none' }), { count: 0 });
});
