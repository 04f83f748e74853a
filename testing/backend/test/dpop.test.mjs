// Every check of a DPoP proof, at the API (a 401 with the challenge the
// clients read) and at the token endpoint (400 "invalid_dpop_proof"); each
// refusal beside a request that differs from it in that one thing and goes
// through.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { exportJWK, generateKeyPair } from 'jose';
import { b64url, proof, sessionKey, testBackend } from './support.mjs';

// One way each to make a proof wrong; `options` go to proof(), `headers`
// replace the request's DPoP field.
const wrongProofs = [
  ['no proof', { headers: () => ({ DPoP: undefined }) }],
  ['two proofs', { headers: (dpop) => ({ DPoP: [dpop, dpop] }) }],
  ['not a JWT', { headers: () => ({ DPoP: 'not.a.jwt' }) }],
  ['another typ', { options: { header: { typ: 'JWT' } } }],
  ['typ in another form', { options: { header: { typ: 'application/dpop+jwt' } } }],
  ['a JWK with the private key', { options: { header: { jwk: 'private' } } }],
  ['signed by another key than its JWK', { options: { signWith: 'other' } }],
  ['for another URL', { options: { url: 'http://127.0.0.1:1/api/graphql/' } }],
  ['for the URL with a query', { options: { url: 'query' } }],
  ['for another method', { options: { method: 'GET' } }],
  ['issued too long ago', { options: { iatOffset: -61 } }],
  ['issued too far ahead', { options: { iatOffset: 61 } }],
  ['without jti', { options: { claims: { jti: undefined } } }],
  ['without htu', { options: { claims: { htu: undefined } } }],
  ['with iat as text', { options: { claims: { iat: 'now' } } }],
];

async function resolve(key, base, { options = {}, headers } = {}) {
  const { iatOffset = 0, ...rest } = options;
  const resolved = { ...base, iat: base.iat + iatOffset, ...rest };
  if (rest.url === 'query') resolved.url = `${base.url}?q=1`;
  if (rest.signWith === 'other') resolved.signWith = (await generateKeyPair('ES256')).privateKey;
  if (rest.header?.jwk === 'private') {
    const { privateKey } = await generateKeyPair('ES256', { extractable: true });
    resolved.header = { jwk: await exportJWK(privateKey) };
    resolved.signWith = privateKey;
  }
  const dpop = await proof(key, resolved);
  return headers ? headers(dpop) : { DPoP: dpop };
}

function dpopHeaders(headers) {
  const result = {};
  for (const [name, value] of Object.entries(headers)) if (value !== undefined) result[name] = value;
  return result;
}

test('the API refuses each wrong proof with invalid_dpop_proof, and takes the right one', async (t) => {
  const { client, clock } = await testBackend(t);
  const session = await client.signIn();
  const base = { url: client.graphQLURL, iat: clock.nowSeconds(), accessToken: session.access_token };
  for (const [name, wrong] of wrongProofs) {
    const headers = await resolve(session.key, base, wrong);
    const answer = await fetchWith(client, session, headers);
    assert.equal(answer.status, 401, name);
    assert.match(answer.headers.get('www-authenticate'), /^DPoP error="invalid_dpop_proof", error_description="[^"]+", algs="ES256"$/, name);
  }
  // A proof without the token's hash, with another token's, or by another
  // key than the token is bound to.
  const other = await sessionKey();
  for (const [name, options] of [
    ['without ath', { claims: { ath: undefined } }],
    ['with another ath', { claims: { ath: b64url(Buffer.alloc(32)) } }],
    ['by another key', { key: other }],
  ]) {
    const dpop = await proof(options.key ?? session.key, { ...base, ...options });
    const answer = await fetchWith(client, session, { DPoP: dpop });
    assert.equal(answer.status, 401, name);
    assert.match(answer.headers.get('www-authenticate'), /error="invalid_dpop_proof"/, name);
  }
  // The negative control: the same request with a proof that is right.
  assert.equal((await fetchWith(client, session, await resolve(session.key, base))).status, 200);
});

test('a proof is used once: its jti again is refused, also after a restart', async (t) => {
  const first = await testBackend(t, { keepState: true });
  const session = await first.client.signIn();
  const dpop = await proof(session.key, { url: first.client.graphQLURL, iat: first.clock.nowSeconds(), accessToken: session.access_token });
  assert.equal((await fetchWith(first.client, session, { DPoP: dpop })).status, 200);
  const replayed = await fetchWith(first.client, session, { DPoP: dpop });
  assert.equal(replayed.status, 401);
  assert.match(replayed.headers.get('www-authenticate'), /jti was used before/);
  await first.close();

  // Restarted (on another port, so the proof is made for the new URL): the
  // identifier is still spent.
  const second = await testBackend(t, { stateDir: first.stateDir, clock: first.clock });
  const jti = JSON.parse(Buffer.from(dpop.split('.')[1], 'base64url')).jti;
  const sameJti = await proof(session.key, { url: second.client.graphQLURL, iat: second.clock.nowSeconds(), accessToken: session.access_token, jti });
  const answer = await fetchWith(second.client, session, { DPoP: sameJti });
  assert.equal(answer.status, 401);
  assert.match(answer.headers.get('www-authenticate'), /jti was used before/);
  const fresh = await proof(session.key, { url: second.client.graphQLURL, iat: second.clock.nowSeconds(), accessToken: session.access_token });
  assert.equal((await fetchWith(second.client, session, { DPoP: fresh })).status, 200);
});

test('the token endpoint refuses each wrong proof with invalid_dpop_proof', async (t) => {
  const { client, clock } = await testBackend(t);
  const key = await sessionKey();
  const base = { url: client.tokenURL, iat: clock.nowSeconds() };
  for (const [name, wrong] of wrongProofs) {
    const challenge = await client.challenge(key.thumbprint);
    const headers = dpopHeaders(await resolve(key, base, wrong));
    const answer = await client.signInGrant(key, client.phoneAssertion(challenge), { headers });
    assert.deepEqual([answer.status, answer.json?.error], [400, 'invalid_dpop_proof'], name);
    assert.equal(answer.headers.get('cache-control'), 'no-store', name);
  }
  const challenge = await client.challenge(key.thumbprint);
  const right = await client.signInGrant(key, client.phoneAssertion(challenge));
  assert.equal(right.status, 200);
});

const meBody = () => JSON.stringify({ operationName: 'AppMetadata', query: 'query AppMetadata { appMetadata { __typename links { __typename termsOfUse privacyPolicy } } }' });
const graphQLHeaders = (session) => ({
  'Content-Type': 'application/json',
  Authorization: `DPoP ${session.access_token}`,
});

// The AppMetadata query with `headers` in place of the proof.
async function fetchWith(client, session, headers) {
  const all = { ...graphQLHeaders(session) };
  const fields = [];
  for (const [name, value] of Object.entries(all)) fields.push([name, value]);
  for (const [name, value] of Object.entries(headers)) {
    if (value === undefined) continue;
    for (const one of [value].flat()) fields.push([name, one]);
  }
  const response = await fetch(client.graphQLURL, { method: 'POST', headers: fields, body: meBody() });
  await response.text();
  return response;
}
