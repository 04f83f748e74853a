// The two programs as others start them: the server's one JSON line and
// its ways of stopping, the phone's answer, and requests a strict server
// refuses without falling over.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Client, ManualClock, sessionKey, temporaryFolder } from './support.mjs';
import { systemClock } from '../lib/Backend.mjs';

const folder = join(dirname(fileURLToPath(import.meta.url)), '..');

// The server as a child process, with its first line read.
async function server(t, args) {
  const child = spawn(process.execPath, [join(folder, 'server.mjs'), ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
  t.after(() => child.kill('SIGKILL'));
  const line = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0]);
    });
    child.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return { child, urls: JSON.parse(line), exited };
}

test('the server prints its addresses and stops when its input closes or on SIGTERM', async (t) => {
  const stateDir = temporaryFolder();
  const first = await server(t, ['--state', stateDir, '--port', '0']);
  const { urls } = first;
  assert.deepEqual(Object.keys(urls), ['port', 'authBaseURL', 'apiBaseURL', 'relyingPartyChallengeURL', 'relyingPartyCheckURL', 'authDomain']);
  assert.equal(urls.authBaseURL, `http://127.0.0.1:${urls.port}/auth/`);
  assert.equal(urls.apiBaseURL, `http://127.0.0.1:${urls.port}/api/`);
  assert.equal(urls.authDomain, 'localhost');
  // No test hooks unless asked for.
  const hook = await fetch(`http://127.0.0.1:${urls.port}/test-hooks/expire-challenges`, { method: 'POST' });
  assert.equal(hook.status, 404);
  first.child.stdin.end();
  assert.deepEqual(await first.exited, { code: 0, signal: null });

  const second = await server(t, ['--state', stateDir, '--test-hooks']);
  assert.match(second.urls.testHooksURL, /\/test-hooks\/$/);
  second.child.kill('SIGTERM');
  assert.deepEqual(await second.exited, { code: 0, signal: null });
});

test('the phone signs a challenge that the server takes', async (t) => {
  const stateDir = temporaryFolder();
  const { urls } = await server(t, ['--state', stateDir]);
  const client = new Client(urls, systemClock, stateDir);
  const key = await sessionKey();
  const challenge = await client.challenge(key.thumbprint);
  const phone = spawnSync(process.execPath, [join(folder, 'phone.mjs'), '--state', stateDir, '--challenge', challenge], { encoding: 'utf8' });
  assert.equal(phone.status, 0, phone.stderr);
  const assertion = JSON.parse(phone.stdout);
  assert.deepEqual(Object.keys(assertion), ['credentialId', 'clientDataJSON', 'authenticatorData', 'signature', 'userHandle']);
  assert.deepEqual(JSON.parse(Buffer.from(assertion.clientDataJSON, 'base64url')), {
    type: 'webauthn.get',
    challenge,
    origin: 'https://localhost',
    crossOrigin: false,
  });
  assert.equal((await client.signInGrant(key, assertion)).status, 200);

  for (const args of [['--state', stateDir], ['--state', stateDir, '--challenge', 'not base64url!'], ['--challenge', challenge]]) {
    assert.equal(spawnSync(process.execPath, [join(folder, 'phone.mjs'), ...args]).status, 2, args.join(' '));
  }
});

test('wrong arguments are refused with the usage', () => {
  for (const args of [[], ['--state'], ['--state', temporaryFolder(), '--port', 'eighty'], ['--state', temporaryFolder(), '--verbose']]) {
    const run = spawnSync(process.execPath, [join(folder, 'server.mjs'), ...args], { encoding: 'utf8' });
    assert.equal(run.status, 2, args.join(' '));
    assert.match(run.stderr, /usage: node server\.mjs/);
  }
});

test('bad requests are refused and the server goes on', async (t) => {
  const stateDir = temporaryFolder();
  const { urls } = await server(t, ['--state', stateDir]);
  const origin = `http://127.0.0.1:${urls.port}`;
  const answers = [];
  answers.push((await fetch(`${origin}/auth/connect/token`, { method: 'POST', body: Buffer.alloc((1 << 20) + 1) })).status);
  answers.push((await fetch(`${origin}/nowhere`)).status);
  answers.push((await fetch(`${origin}/api/graphql/`, { method: 'GET' })).status);
  answers.push((await fetch(`${origin}/rp/verify`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '[1,2' })).status);
  answers.push(
    (
      await fetch(`${origin}/auth/connect/token`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: Buffer.from([0x67, 0x72, 0x61, 0x6e, 0x74, 0x3d, 0xff, 0xfe]),
      })
    ).status,
  );
  assert.deepEqual(answers, [413, 404, 405, 400, 400]);
  // A request that is not HTTP at all.
  await new Promise((resolve) => {
    const socket = connect(urls.port, '127.0.0.1', () => socket.end('\u0000\u0001 garbage\r\n\r\n'));
    socket.resume();
    socket.on('close', resolve);
    socket.on('error', resolve);
  });
  const key = await sessionKey();
  const client = new Client(urls, new ManualClock(), stateDir);
  assert.ok(await client.challenge(key.thumbprint));
});
