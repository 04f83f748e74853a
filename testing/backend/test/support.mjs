// What the back end's tests share: a server in this process on virtual
// time, and a client that speaks to it as the app does (a session key, DPoP
// proofs, the app's own documents), with the means to make each message
// wrong in one way.
import { createHash, generateKeyPairSync, randomBytes, randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { SignJWT, calculateJwkThumbprint, exportJWK, generateKeyPair } from 'jose';
import { buildSchema } from 'graphql';
import { DEFAULT_SEED, DOCUMENTS_PATH, SCHEMA_PATH, startBackend } from '../lib/Backend.mjs';
import { loadDocuments } from '../lib/Documents.mjs';
import { readPhone, signSignIn } from '../lib/Phone.mjs';
import { coseFromJWK, signAssertion } from '../lib/WebAuthn.mjs';

export const documents = loadDocuments(DOCUMENTS_PATH, buildSchema(readFileSync(SCHEMA_PATH, 'utf8')));
export const b64url = (bytes) => Buffer.from(bytes).toString('base64url');
export const sha256 = (bytes) => createHash('sha256').update(bytes).digest();
export const INSTALL_ID = 'E621E1F8-C36C-495A-93FC-0C247A3E6E5F';

export class ManualClock {
  constructor(seconds = 1_800_000_000) {
    this.seconds = seconds;
  }
  nowSeconds() {
    return this.seconds;
  }
  advance(seconds) {
    this.seconds += seconds;
  }
}

export function temporaryFolder() {
  return mkdtempSync(join(tmpdir(), 'kavori-backend-'));
}

// The default seed with `change` applied to a copy, written to a file.
export function seedWith(change) {
  const seed = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
  change(seed);
  const path = join(temporaryFolder(), 'seed.json');
  writeFileSync(path, JSON.stringify(seed));
  return path;
}

// A back end in this process, on a manual clock, with its test hooks.
export async function testBackend(t, options = {}) {
  const stateDir = options.stateDir ?? temporaryFolder();
  const clock = options.clock ?? new ManualClock();
  const logs = [];
  const backend = await startBackend({ stateDir, clock, testHooks: true, log: (line) => logs.push(line), ...options });
  const client = new Client(backend.urls, clock, stateDir);
  t.after(async () => {
    await backend.close();
    if (!options.keepState) rmSync(stateDir, { recursive: true, force: true });
  });
  return { ...backend, clock, stateDir, client, logs };
}

export async function sessionKey() {
  const { privateKey, publicKey } = await generateKeyPair('ES256');
  const jwk = await exportJWK(publicKey);
  return { privateKey, jwk, thumbprint: await calculateJwkThumbprint(jwk, 'sha256') };
}

// A DPoP proof; `change` may alter the header, the claims or the key it is
// signed with, to make it wrong in one way.
export async function proof(key, { method = 'POST', url, accessToken, iat, jti = randomUUID().toUpperCase(), header = {}, claims = {}, signWith } = {}) {
  const payload = { jti, htm: method, htu: url, iat };
  if (accessToken !== undefined) payload.ath = b64url(sha256(Buffer.from(accessToken)));
  for (const [name, value] of Object.entries(claims)) {
    if (value === undefined) delete payload[name];
    else payload[name] = value;
  }
  return new SignJWT(payload)
    .setProtectedHeader({ typ: 'dpop+jwt', alg: 'ES256', jwk: key.jwk, ...header })
    .sign(signWith ?? key.privateKey);
}

export const form = (fields) => new URLSearchParams(fields).toString();

// A device passkey as the device's key store makes it: a P-256 key, its
// COSE form and a 32-byte credential id.
export function devicePasskey() {
  const { privateKey, publicKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
  const jwk = publicKey.export({ format: 'jwk' });
  return {
    privateKey,
    cose: coseFromJWK(jwk),
    credentialId: b64url(randomBytes(32)),
  };
}

// An assertion the device's authenticator makes: authenticator data for
// the relying party with `flags` and `counter`, signed (DER) with `key`.
export function deviceAssertion({ privateKey }, options) {
  return signAssertion(privateKey, options);
}

export class Client {
  constructor(urls, clock, stateDir) {
    this.urls = urls;
    this.clock = clock;
    this.stateDir = stateDir;
    this.tokenURL = `${urls.authBaseURL}connect/token`;
    this.graphQLURL = `${urls.apiBaseURL}graphql/`;
  }

  async post(url, body, headers = {}) {
    const response = await fetch(url, { method: 'POST', body, headers });
    const text = await response.text();
    let json;
    try {
      json = text ? JSON.parse(text) : undefined;
    } catch {
      json = undefined;
    }
    return { status: response.status, headers: response.headers, json, text };
  }

  async challenge(thumbprint) {
    const answer = await this.post(`${this.urls.authBaseURL}connect/webauthn/challenge`, JSON.stringify({ dpop_jkt: thumbprint }), {
      'Content-Type': 'application/json',
    });
    return answer.json?.challenge;
  }

  // The phone's answer; `change` makes it wrong in one way (signSignIn).
  phoneAssertion(challenge, change) {
    return signSignIn(readPhone(this.stateDir)[0], challenge, change);
  }

  // The sign-in grant for `assertion` with `key`'s proof; `fields` and
  // `proofOptions` change what is sent, `headers` replace the proof.
  async signInGrant(key, assertion, { fields = {}, proofOptions = {}, headers } = {}) {
    const body = {
      grant_type: 'urn:kavori:params:oauth:grant-type:webauthn',
      client_id: 'kavori-macos',
      scope: 'profile kavori.api offline_access',
      credential_id: assertion.credentialId,
      client_data_json: assertion.clientDataJSON,
      authenticator_data: assertion.authenticatorData,
      signature: assertion.signature,
      ...fields,
    };
    for (const [name, value] of Object.entries(body)) if (value === undefined) delete body[name];
    const dpop = headers ?? { DPoP: await proof(key, { url: this.tokenURL, iat: this.clock.nowSeconds(), ...proofOptions }) };
    return this.post(this.tokenURL, form(body), { 'Content-Type': 'application/x-www-form-urlencoded', ...dpop });
  }

  // A whole sign-in: a new key, its challenge, the phone's answer, the grant.
  async signIn() {
    const key = await sessionKey();
    const challenge = await this.challenge(key.thumbprint);
    const answer = await this.signInGrant(key, this.phoneAssertion(challenge));
    if (answer.status !== 200) throw new Error(`sign-in refused: ${answer.text}`);
    return { key, ...answer.json };
  }

  async refresh(key, refreshToken, proofOptions = {}) {
    const dpop = await proof(key, { url: this.tokenURL, iat: this.clock.nowSeconds(), ...proofOptions });
    return this.post(this.tokenURL, form({ grant_type: 'refresh_token', client_id: 'kavori-macos', refresh_token: refreshToken }), {
      'Content-Type': 'application/x-www-form-urlencoded',
      DPoP: dpop,
    });
  }

  revoke(token, clientId = 'kavori-macos') {
    return this.post(`${this.urls.authBaseURL}connect/revocation`, form({ token, token_type_hint: 'refresh_token', client_id: clientId }), {
      'Content-Type': 'application/x-www-form-urlencoded',
    });
  }

  // One of the app's operations, as the app sends it, under `session`'s
  // token and a fresh proof; `change` alters the request.
  async graphQL(session, operationName, variables, { headers, proofOptions = {}, body: bodyChange = {} } = {}) {
    const body = { operationName, query: documents.get(operationName)?.text, ...bodyChange };
    if (variables !== undefined) body.variables = variables;
    const dpop = await proof(session.key, {
      url: this.graphQLURL,
      iat: this.clock.nowSeconds(),
      accessToken: session.access_token,
      ...proofOptions,
    });
    return this.post(this.graphQLURL, JSON.stringify(body), {
      'Content-Type': 'application/json',
      Accept: 'application/graphql-response+json, application/json',
      Authorization: `DPoP ${session.access_token}`,
      DPoP: dpop,
      ...headers,
    });
  }

  // The payload of a mutation's answer; fails the test on any other answer.
  async mutate(session, operationName, input) {
    const answer = await this.graphQL(session, operationName, { input });
    if (answer.status !== 200 || answer.json?.errors) throw new Error(`${operationName}: ${answer.status} ${answer.text}`);
    return Object.values(answer.json.data)[0];
  }

  async hook(name, body = {}) {
    const answer = await this.post(`${this.urls.testHooksURL}${name}`, JSON.stringify(body), { 'Content-Type': 'application/json' });
    return answer.json;
  }

  async registeredDevice(session, installId = INSTALL_ID) {
    const payload = await this.mutate(session, 'RegisterDevice', { installId, appVersion: '1.0', osVersion: null, model: null, locale: null, timeZone: null });
    return payload.device.id;
  }

  // A device passkey registered for an Orbadge at a relying party.
  async registeredPasskey(session, deviceId, orbadgeId, rpId) {
    const { challenge } = await this.mutate(session, 'RequestPasskeyChallenge', { deviceId, orbadgeId, rpId });
    const passkey = devicePasskey();
    const payload = await this.mutate(session, 'CreatePasskeyCredential', {
      orbadgeId,
      deviceId,
      devicePublicKey: b64url(passkey.cose),
      credentialId: passkey.credentialId,
      challenge,
      rpId,
    });
    return { ...passkey, ...payload.credential };
  }
}

