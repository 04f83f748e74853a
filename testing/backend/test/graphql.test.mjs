// The API's refusals: who may ask (the 401s the clients read), what may be
// asked (the app's own documents only), and the typed payload errors of
// each mutation, each beside the request that differs from it in one thing
// and goes through.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { INSTALL_ID, b64url, devicePasskey, documents, proof, seedWith, testBackend } from './support.mjs';

test('a request without a good token is refused with the challenge the clients read', async (t) => {
  const { client, clock } = await testBackend(t);
  const session = await client.signIn();
  const body = JSON.stringify({ operationName: 'Me', query: documents.get('Me').text });
  const send = (headers) => client.post(client.graphQLURL, body, { 'Content-Type': 'application/json', ...headers });

  const bare = await send({});
  assert.equal(bare.status, 401);
  assert.equal(bare.headers.get('www-authenticate'), 'DPoP algs="ES256"');

  const dpop = () => proof(session.key, { url: client.graphQLURL, iat: clock.nowSeconds(), accessToken: session.access_token });
  const bearer = await send({ Authorization: `Bearer ${session.access_token}`, DPoP: await dpop() });
  assert.match(bearer.headers.get('www-authenticate'), /^DPoP error="invalid_token"/);
  const forged = `${session.access_token.slice(0, -4)}AAAA`;
  const forgedAnswer = await send({ Authorization: `DPoP ${forged}`, DPoP: await proof(session.key, { url: client.graphQLURL, iat: clock.nowSeconds(), accessToken: forged }) });
  assert.match(forgedAnswer.headers.get('www-authenticate'), /^DPoP error="invalid_token"/);

  assert.equal((await client.graphQL(session, 'Me')).status, 200);
  clock.advance(600);
  const expired = await client.graphQL(session, 'Me');
  assert.equal(expired.status, 401);
  assert.match(expired.headers.get('www-authenticate'), /^DPoP error="invalid_token", error_description="the access token has expired"/);
});

test('only the app\'s own documents are executed, with their declared variables', async (t) => {
  const { client } = await testBackend(t);
  const session = await client.signIn();
  const me = documents.get('Me').text;
  for (const [name, body] of [
    ['another text for the same operation', { query: me.replace('fullName ', '') }],
    ['an extra blank', { query: `${me} ` }],
    ['another operation name', { operationName: 'Other' }],
    ['a member the body may not have', { id: 1 }],
    ['variables for an operation without any', { variables: {} }],
  ]) {
    const answer = await client.graphQL(session, 'Me', undefined, { body });
    assert.equal(answer.status, 400, name);
    assert.ok(answer.json.errors.length > 0, name);
  }
  const missing = await client.graphQL(session, 'DevicePasskeys', {});
  assert.equal(missing.status, 400);
  const oneOf = await client.graphQL(session, 'CreatePasskeyCredential', {
    input: { orbadgeId: 'o', deviceId: 'd', devicePublicKey: 'k', credentialId: 'c', challenge: 'x', attestation: {} },
  });
  assert.equal(oneOf.status, 400);
  assert.equal((await client.graphQL(session, 'Me')).status, 200);
});

// A device of the signed-in person, and a fresh registration input.
async function registration(client) {
  const session = await client.signIn();
  const deviceId = await client.registeredDevice(session);
  const { challenge } = await client.mutate(session, 'RequestPasskeyChallenge', { deviceId, orbadgeId: 'orbadge-contoso', rpId: 'contoso.example' });
  const passkey = devicePasskey();
  const input = { orbadgeId: 'orbadge-contoso', deviceId, devicePublicKey: b64url(passkey.cose), credentialId: passkey.credentialId, challenge, rpId: 'contoso.example' };
  return { session, deviceId, input };
}

const firstError = (payload) => {
  const [error] = payload.errors ?? [];
  return error && [error.__typename, error.field ?? null];
};

test('a passkey registration is refused with the typed error of what is wrong', async (t) => {
  const { client } = await testBackend(t);
  const other = await client.registeredDevice(await client.signIn(), '5B1D7A2C-0F4E-4C6B-9D3A-8E2F1A7B6C5D');
  const cases = [
    ['a COSE key one byte short', (i) => ({ ...i, devicePublicKey: b64url(Buffer.from(i.devicePublicKey, 'base64url').subarray(0, 76)) }), ['MalformedInputError', 'devicePublicKey']],
    ['a COSE key for another curve', (i) => {
      const bytes = Buffer.from(i.devicePublicKey, 'base64url');
      bytes[6] = 0x02;
      return { ...i, devicePublicKey: b64url(bytes) };
    }, ['MalformedInputError', 'devicePublicKey']],
    ['a point off the curve', (i) => {
      const bytes = Buffer.from(i.devicePublicKey, 'base64url');
      bytes[76] ^= 1;
      return { ...i, devicePublicKey: b64url(bytes) };
    }, ['MalformedInputError', 'devicePublicKey']],
    ['a credential id of 31 bytes', (i) => ({ ...i, credentialId: b64url(Buffer.alloc(31, 3)) }), ['MalformedInputError', 'credentialId']],
    ['a padded credential id', (i) => ({ ...i, credentialId: `${b64url(Buffer.alloc(32, 3))}=` }), ['MalformedInputError', 'credentialId']],
    ['a challenge that is not base64url', (i) => ({ ...i, challenge: 'not base64url!' }), ['MalformedInputError', 'challenge']],
    ['a device not of this person', (i) => ({ ...i, deviceId: 'device-unknown' }), ['DeviceNotFoundError', null]],
    ['an Orbadge not of this person', (i) => ({ ...i, orbadgeId: 'orbadge-unknown' }), ['OrbadgeNotFoundError', null]],
    ['a relying party not of the Orbadge', (i) => ({ ...i, rpId: 'northwind.example' }), ['RelyingPartyError', null]],
    ['a challenge never issued', (i) => ({ ...i, challenge: b64url(Buffer.alloc(32, 4)) }), ['ChallengeExpiredError', null]],
    ['an attestation this server cannot check', (i) => ({ ...i, attestation: { appleMacAppAttestation: { keyId: 'k', attestationObject: 'o' } } }), ['AttestationValidationError', null]],
  ];
  for (const [name, change, expected] of cases) {
    const { session, input } = await registration(client);
    const payload = await client.mutate(session, 'CreatePasskeyCredential', change(input));
    assert.deepEqual(firstError(payload), expected, name);
    assert.equal(payload.credential, null, name);
  }
  // The challenge of another device is no challenge for this one.
  const { session, input } = await registration(client);
  assert.deepEqual(firstError(await client.mutate(session, 'CreatePasskeyCredential', { ...input, deviceId: other })), ['ChallengeExpiredError', null]);

  // Used once; expired after five minutes; a credential id taken.
  const fresh = await registration(client);
  const made = await client.mutate(fresh.session, 'CreatePasskeyCredential', fresh.input);
  assert.equal(made.errors, null);
  assert.deepEqual(firstError(await client.mutate(fresh.session, 'CreatePasskeyCredential', fresh.input)), ['ChallengeExpiredError', null]);
  const again = await registration(client);
  assert.deepEqual(firstError(await client.mutate(again.session, 'CreatePasskeyCredential', { ...again.input, credentialId: fresh.input.credentialId })), ['PasskeyCredentialConflictError', null]);
});

test('a registration challenge expires after five minutes, or at the test hook', async (t) => {
  const { client, clock } = await testBackend(t);
  for (const expire of [() => clock.advance(300), () => client.hook('expire-challenges')]) {
    const { session, input } = await registration(client);
    await expire();
    assert.deepEqual(firstError(await client.mutate(session, 'CreatePasskeyCredential', input)), ['ChallengeExpiredError', null]);
  }
  const { session, input } = await registration(client);
  clock.advance(299);
  assert.equal((await client.mutate(session, 'CreatePasskeyCredential', input)).errors, null);
});

test('the device and challenge mutations refuse with their typed errors', async (t) => {
  const { client } = await testBackend(t);
  const session = await client.signIn();
  const deviceId = await client.registeredDevice(session);
  const cases = [
    ['RegisterDevice', { installId: 'not-a-uuid' }, 'InvalidInstallIdError'],
    ['MarkDeviceSeen', { deviceId: 'device-unknown' }, 'DeviceNotFoundError'],
    ['MarkDeviceSeen', { deviceId: '__proto__' }, 'DeviceNotFoundError'],
    ['RequestPasskeyChallenge', { deviceId: 'device-unknown', orbadgeId: 'orbadge-contoso', rpId: 'contoso.example' }, 'DeviceNotFoundError'],
    ['RequestPasskeyChallenge', { deviceId, orbadgeId: 'orbadge-unknown', rpId: 'contoso.example' }, 'OrbadgeNotFoundError'],
    ['RequestPasskeyChallenge', { deviceId, orbadgeId: 'orbadge-contoso', rpId: 'northwind.example' }, 'RelyingPartyError'],
    ['RequestPasskeyChallenge', { deviceId, orbadgeId: 'orbadge-contoso', rpId: null }, 'RelyingPartyError'],
    ['RequestPersonalPasskeyChallenge', { deviceId: 'device-unknown' }, 'DeviceNotFoundError'],
  ];
  for (const [operation, input, typename] of cases) {
    const payload = await client.mutate(session, operation, input);
    assert.equal(payload.errors?.[0]?.__typename, typename, `${operation} ${JSON.stringify(input)}`);
    assert.equal(typeof payload.errors[0].message, 'string');
  }
  // A device forgotten by the server is not found any more.
  assert.equal((await client.mutate(session, 'MarkDeviceSeen', { deviceId })).errors, null);
  assert.deepEqual(await client.hook('forget-device', { deviceId }), { count: 1 });
  assert.equal((await client.mutate(session, 'MarkDeviceSeen', { deviceId })).errors[0].__typename, 'DeviceNotFoundError');
});

test('the person\'s standing decides what the server allows', async (t) => {
  const cases = [
    ['terms not accepted', (p) => (p.termsAccepted = false), 'RegisterDevice', () => ({ installId: INSTALL_ID }), 'TermsNotAcceptedError'],
    ['not verified', (p) => (p.verified = false), 'RequestPasskeyChallenge', (d) => ({ deviceId: d, orbadgeId: 'orbadge-contoso', rpId: 'contoso.example' }), 'PersonVerificationRequiredError'],
    ['no personal passkey', (p) => (p.personalPasskeyAvailable = false), 'RequestPersonalPasskeyChallenge', (d) => ({ deviceId: d }), 'PersonalPasskeyUnavailableError'],
  ];
  for (const [name, change, operation, input, typename] of cases) {
    // Registered while the person was in good standing, then the standing
    // changes in the server's state.
    const { client, store } = await testBackend(t, { seedPath: seedWith(() => {}) });
    const session = await client.signIn();
    const deviceId = await client.registeredDevice(session);
    change(store.data.persons[0]);
    const payload = await client.mutate(session, operation, input(deviceId));
    assert.equal(payload.errors?.[0]?.__typename, typename, name);
  }
});
