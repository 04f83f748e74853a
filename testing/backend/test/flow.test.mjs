// The whole flow as the app walks it, then what a revocation ends.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { INSTALL_ID, b64url, devicePasskey, deviceAssertion, testBackend } from './support.mjs';

test('sign-in, device, personal and Orbadge passkeys, listing, a relying party, refresh and revocation', async (t) => {
  const { client } = await testBackend(t);

  // Sign-in: a challenge bound to the key, the phone's assertion, tokens.
  const session = await client.signIn();
  assert.equal(session.token_type, 'DPoP');
  assert.equal(session.scope, 'profile kavori.api offline_access');
  assert.ok(session.refresh_token);
  const [, claims] = session.access_token.split('.');
  const payload = JSON.parse(Buffer.from(claims, 'base64url'));
  assert.equal(payload.sub, 'person-ada');
  assert.equal(payload.cnf.jkt, session.key.thumbprint);

  const me = await client.graphQL(session, 'Me');
  assert.equal(me.status, 200);
  assert.equal(me.headers.get('content-type'), 'application/graphql-response+json');
  assert.deepEqual(
    me.json.data.me.orbadges.map((o) => [o.id, o.organization.name]),
    [
      ['orbadge-northwind', 'Northwind Traders'],
      ['orbadge-contoso', 'Contoso Health'],
    ],
  );
  assert.deepEqual(me.json.data.me.attributes.map((a) => a.type), ['EMAIL', 'PHONE']);
  const links = await client.graphQL(session, 'AppMetadata');
  assert.deepEqual(links.json.data.appMetadata.links, {
    __typename: 'AppMetadataLinks',
    termsOfUse: 'https://kavori.example/terms',
    privacyPolicy: 'https://kavori.example/privacy',
  });

  const deviceId = await client.registeredDevice(session);
  assert.deepEqual(await client.mutate(session, 'MarkDeviceSeen', { deviceId }), { __typename: 'MarkDeviceSeenPayload', errors: null });

  const personal = await client.mutate(session, 'RequestPersonalPasskeyChallenge', { deviceId });
  const own = devicePasskey();
  const registered = await client.mutate(session, 'RegisterPersonalPasskey', {
    deviceId,
    devicePublicKey: b64url(own.cose),
    credentialId: own.credentialId,
    challenge: personal.challenge,
  });
  assert.equal(registered.personalPasskey.credentialId, own.credentialId);

  const passkey = await client.registeredPasskey(session, deviceId, 'orbadge-northwind', 'northwind.example');
  assert.equal(passkey.rpId, 'northwind.example');
  assert.equal(passkey.userHandle, '_QO6JCVVSEMe0Wnfd26JTg');

  const listing = await client.graphQL(session, 'DevicePasskeys', { deviceId });
  const [northwind, contoso] = listing.json.data.me.orbadges;
  assert.deepEqual(northwind.passkeys.map((p) => p.credentialId), [passkey.credentialId]);
  assert.deepEqual(northwind.relyingPartyIds, ['northwind.example', 'intranet.northwind.example']);
  assert.deepEqual(contoso.passkeys, []);

  // The passkey signs in at its relying party, as a site checks it.
  const site = await client.post(client.urls.relyingPartyChallengeURL, JSON.stringify({ rpId: 'northwind.example' }), {
    'Content-Type': 'application/json',
  });
  const assertion = deviceAssertion(passkey, { rpId: 'northwind.example', challenge: site.json.challenge });
  const verified = await client.post(
    client.urls.relyingPartyCheckURL,
    JSON.stringify({ rpId: 'northwind.example', credentialId: passkey.credentialId, userHandle: passkey.userHandle, ...assertion }),
    { 'Content-Type': 'application/json' },
  );
  assert.deepEqual(verified.json, { verified: true, passkeyId: passkey.id, orbadgeId: 'orbadge-northwind', deviceId });

  // Refresh: a new access token; the refresh token stays good.
  const refreshed = await client.refresh(session.key, session.refresh_token);
  assert.equal(refreshed.status, 200);
  assert.equal(refreshed.json.refresh_token, undefined);
  assert.notEqual(refreshed.json.access_token, session.access_token);
  assert.equal((await client.refresh(session.key, session.refresh_token)).status, 200);
  assert.equal((await client.graphQL({ ...session, ...refreshed.json }, 'Me')).status, 200);

  // Revocation ends the grant: its refresh token and every access token.
  assert.equal((await client.revoke(session.refresh_token)).status, 200);
  const after = await client.refresh(session.key, session.refresh_token);
  assert.deepEqual([after.status, after.json.error], [400, 'invalid_grant']);
  const api = await client.graphQL({ ...session, ...refreshed.json }, 'Me');
  assert.equal(api.status, 401);
  assert.match(api.headers.get('www-authenticate'), /^DPoP error="invalid_token"/);
  // Nothing of the device went with the grant.
  const again = await client.signIn();
  assert.equal(await client.registeredDevice(again), deviceId);
});

test('a device registered again keeps its id and passkeys, unless the server is told to give a new one', async (t) => {
  for (const newDeviceOnReRegistration of [false, true]) {
    const { client } = await testBackend(t, { newDeviceOnReRegistration });
    const session = await client.signIn();
    const first = await client.registeredDevice(session);
    await client.registeredPasskey(session, first, 'orbadge-contoso', 'contoso.example');
    const second = await client.registeredDevice(session);
    const listing = await client.graphQL(session, 'DevicePasskeys', { deviceId: second });
    const passkeys = listing.json.data.me.orbadges.flatMap((o) => o.passkeys);
    if (newDeviceOnReRegistration) {
      assert.notEqual(second, first);
      assert.deepEqual(passkeys, []);
    } else {
      assert.equal(second, first);
      assert.equal(passkeys.length, 1);
    }
  }
});

test('registering a slot again replaces its passkey', async (t) => {
  const { client } = await testBackend(t);
  const session = await client.signIn();
  const deviceId = await client.registeredDevice(session);
  await client.registeredPasskey(session, deviceId, 'orbadge-contoso', 'contoso.example');
  const second = await client.registeredPasskey(session, deviceId, 'orbadge-contoso', 'contoso.example');
  const listing = await client.graphQL(session, 'DevicePasskeys', { deviceId });
  assert.deepEqual(listing.json.data.me.orbadges[1].passkeys.map((p) => p.id), [second.id]);
});

test('the install id is compared as a UUID, not as text', async (t) => {
  const { client } = await testBackend(t);
  const session = await client.signIn();
  const upper = await client.registeredDevice(session);
  const lower = await client.mutate(session, 'RegisterDevice', { installId: INSTALL_ID.toLowerCase() });
  assert.equal(lower.device.id, upper);
});
