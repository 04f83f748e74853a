// The token endpoint's refusals: the sign-in grant (each beside the same
// grant made right), the refresh grant, revocation and the challenge.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { b64url, sessionKey, testBackend } from './support.mjs';

// The phone's assertion, wrong in one way.
const assertion = (client, challenge, change) => client.phoneAssertion(challenge, change);

test('the sign-in grant refuses what a strict server refuses', async (t) => {
  const { client } = await testBackend(t);
  const key = await sessionKey();
  const refusals = [
    ['user not verified', (c) => ({ assertion: assertion(client, c, { flags: 0x01 }) }), 'invalid_grant', 'assertion_invalid'],
    ['another origin', (c) => ({ assertion: assertion(client, c, { origin: 'https://evil.example' }) }), 'invalid_grant', 'assertion_invalid'],
    ['another relying party', (c) => ({ assertion: assertion(client, c, { rpId: 'evil.example' }) }), 'invalid_grant', 'assertion_invalid'],
    ['a registration, not an assertion', (c) => ({ assertion: assertion(client, c, { type: 'webauthn.create' }) }), 'invalid_grant', 'assertion_invalid'],
    ['a signature of other bytes', (c) => ({ assertion: { ...assertion(client, c), signature: assertion(client, `${c}x`).signature } }), 'invalid_grant', 'assertion_invalid'],
    ['an unknown passkey', (c) => ({ assertion: { ...assertion(client, c), credentialId: b64url(Buffer.alloc(32, 1)) } }), 'invalid_grant', 'credential_not_accepted'],
    ['a challenge never issued', () => ({ assertion: assertion(client, b64url(Buffer.alloc(32, 2))) }), 'invalid_grant', 'challenge_expired'],
    ['a challenge of another key', async () => ({ assertion: assertion(client, await client.challenge((await sessionKey()).thumbprint)) }), 'invalid_grant', 'assertion_invalid'],
    ['another client', (c) => ({ assertion: assertion(client, c), fields: { client_id: 'someone-else' } }), 'invalid_client', undefined, 401],
    ['no client', (c) => ({ assertion: assertion(client, c), fields: { client_id: undefined } }), 'invalid_request'],
    ['another grant type', (c) => ({ assertion: assertion(client, c), fields: { grant_type: 'password' } }), 'unsupported_grant_type'],
    ['a scope it does not know', (c) => ({ assertion: assertion(client, c), fields: { scope: 'profile admin' } }), 'invalid_scope'],
    ['a signature that is not base64url', (c) => ({ assertion: { ...assertion(client, c), signature: 'a+b/' } }), 'invalid_request'],
    ['no credential id', (c) => ({ assertion: { ...assertion(client, c), credentialId: undefined } }), 'invalid_request'],
  ];
  for (const [name, make, error, description, status = 400] of refusals) {
    const challenge = await client.challenge(key.thumbprint);
    const { assertion: made, fields } = await make(challenge);
    const answer = await client.signInGrant(key, made, { fields });
    assert.equal(answer.status, status, name);
    assert.equal(answer.json.error, error, name);
    if (description) assert.equal(answer.json.error_description, description, name);
  }
  // The control: the hand-made assertion, made right, signs in.
  const answer = await client.signInGrant(key, assertion(client, await client.challenge(key.thumbprint)));
  assert.equal(answer.status, 200);
});

test('a sign-in challenge is used once and lives five minutes', async (t) => {
  const { client, clock } = await testBackend(t);
  const key = await sessionKey();
  const challenge = await client.challenge(key.thumbprint);
  const phone = client.phoneAssertion(challenge);
  assert.equal((await client.signInGrant(key, phone)).status, 200);
  const reused = await client.signInGrant(key, phone);
  assert.deepEqual([reused.status, reused.json.error_description], [400, 'challenge_expired']);

  const late = await client.challenge(key.thumbprint);
  clock.advance(300);
  const expired = await client.signInGrant(key, client.phoneAssertion(late));
  assert.deepEqual([expired.status, expired.json.error_description], [400, 'challenge_expired']);
  const inTime = await client.challenge(key.thumbprint);
  clock.advance(299);
  assert.equal((await client.signInGrant(key, client.phoneAssertion(inTime))).status, 200);

  // An assertion that failed spent its challenge too.
  const spent = await client.challenge(key.thumbprint);
  const good = client.phoneAssertion(spent);
  await client.signInGrant(key, { ...good, signature: client.phoneAssertion(`${spent}A`).signature });
  const after = await client.signInGrant(key, good);
  assert.equal(after.json.error_description, 'challenge_expired');
});

test('without offline_access a sign-in grants no refresh token', async (t) => {
  const { client } = await testBackend(t);
  const key = await sessionKey();
  const answer = await client.signInGrant(key, client.phoneAssertion(await client.challenge(key.thumbprint)), {
    fields: { scope: 'profile kavori.api' },
  });
  assert.equal(answer.status, 200);
  assert.equal(answer.json.refresh_token, undefined);
});

test('the challenge takes only a thumbprint in a JSON body', async (t) => {
  const { client } = await testBackend(t);
  const url = `${client.urls.authBaseURL}connect/webauthn/challenge`;
  for (const [name, body, type] of [
    ['no thumbprint', '{}', 'application/json'],
    ['a thumbprint too short', JSON.stringify({ dpop_jkt: 'abc' }), 'application/json'],
    ['not JSON', '{', 'application/json'],
    ['a form', 'dpop_jkt=x', 'application/x-www-form-urlencoded'],
  ]) {
    const answer = await client.post(url, body, { 'Content-Type': type });
    assert.deepEqual([answer.status, answer.json?.error], [400, 'invalid_request'], name);
  }
  const get = await fetch(url);
  assert.equal(get.status, 405);
});

test('a refresh is refused for a token it does not know, another key, or once revoked', async (t) => {
  const { client } = await testBackend(t);
  const session = await client.signIn();
  const other = await sessionKey();
  for (const [name, key, token, error] of [
    ['an unknown refresh token', session.key, 'not-a-token', 'invalid_grant'],
    ['a proof by another key', other, session.refresh_token, 'invalid_grant'],
    ['the access token in its place', session.key, session.access_token, 'invalid_grant'],
  ]) {
    const answer = await client.refresh(key, token);
    assert.deepEqual([answer.status, answer.json.error], [400, error], name);
  }
  assert.equal((await client.refresh(session.key, session.refresh_token)).status, 200);

  // Revocation: unknown tokens and other clients are no error but revoke
  // nothing (RFC 7009); the grant's own client revokes it.
  assert.equal((await client.revoke('unknown')).status, 200);
  assert.equal((await client.revoke(session.refresh_token, 'someone-else')).status, 401);
  assert.equal((await client.refresh(session.key, session.refresh_token)).status, 200);
  const revoked = await client.revoke(session.refresh_token);
  assert.deepEqual([revoked.status, revoked.text], [200, '']);
  const after = await client.refresh(session.key, session.refresh_token);
  assert.deepEqual([after.status, after.json.error], [400, 'invalid_grant']);
});

test('with --rotate a refresh answers a new refresh token and retires the old', async (t) => {
  const { client } = await testBackend(t, { rotate: true });
  const session = await client.signIn();
  const first = await client.refresh(session.key, session.refresh_token);
  assert.ok(first.json.refresh_token);
  assert.notEqual(first.json.refresh_token, session.refresh_token);
  assert.equal((await client.refresh(session.key, session.refresh_token)).json.error, 'invalid_grant');
  assert.equal((await client.refresh(session.key, first.json.refresh_token)).status, 200);
});

test('the state keeps no refresh token in the clear', async (t) => {
  const { client, store } = await testBackend(t);
  const session = await client.signIn();
  assert.ok(!JSON.stringify(store.data).includes(session.refresh_token));
});
