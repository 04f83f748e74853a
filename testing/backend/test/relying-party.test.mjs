// The relying party checks a device passkey's assertion as a site would;
// each refusal beside the assertion made right.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { b64url, deviceAssertion, devicePasskey, testBackend } from './support.mjs';

test('the relying party verifies a device passkey and refuses what a site refuses', async (t) => {
  const { client, clock } = await testBackend(t);
  const session = await client.signIn();
  const deviceId = await client.registeredDevice(session);
  const passkey = await client.registeredPasskey(session, deviceId, 'orbadge-northwind', 'intranet.northwind.example');
  const rpId = 'intranet.northwind.example';
  const challenge = async (forRp = rpId) =>
    (await client.post(client.urls.relyingPartyChallengeURL, JSON.stringify({ rpId: forRp }), { 'Content-Type': 'application/json' })).json.challenge;
  const check = (body) => client.post(client.urls.relyingPartyCheckURL, JSON.stringify(body), { 'Content-Type': 'application/json' });
  const request = async (options = {}, { key = passkey, fields = {} } = {}) => ({
    rpId,
    credentialId: passkey.credentialId,
    userHandle: passkey.userHandle,
    ...deviceAssertion(key, { rpId, challenge: options.challenge ?? (await challenge()), ...options }),
    ...fields,
  });

  const refusals = [
    ['user verification not flagged', () => request({ flags: 0x01 }), /not verified/],
    ['a counter that is not zero', () => request({ counter: 1 }), /counter/],
    ['another origin', () => request({ origin: 'https://evil.example' }), /does not verify/],
    ['signed by another key', () => request({}, { key: devicePasskey() }), /does not verify/],
    ['another user handle', () => request({}, { fields: { userHandle: b64url(Buffer.alloc(16, 9)) } }), /user handle/],
    ['a passkey of another relying party', () => request({}, { fields: { rpId: 'northwind.example' } }), /no passkey/],
    ['a challenge the site never issued', () => request({ challenge: b64url(Buffer.alloc(32, 5)) }), /not issued/],
    ['a challenge issued for another site', async () => request({ challenge: await challenge('contoso.example') }), /not issued/],
    ['a raw signature instead of DER', async () => {
      const body = await request();
      body.signature = b64url(Buffer.alloc(64, 1));
      return body;
    }, /does not verify/],
  ];
  for (const [name, make, reason] of refusals) {
    const answer = await check(await make());
    assert.equal(answer.status, 400, name);
    assert.equal(answer.json.verified, false, name);
    assert.match(answer.json.error, reason, name);
  }

  const right = await request();
  assert.deepEqual((await check(right)).json, { verified: true, passkeyId: passkey.id, orbadgeId: 'orbadge-northwind', deviceId });
  // A challenge is used once, and lives five minutes.
  assert.match((await check(right)).json.error, /not issued/);
  const late = await request();
  clock.advance(300);
  assert.match((await check(late)).json.error, /expired/);
});
