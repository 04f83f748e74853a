// The GraphQL API over the schema the app knows: every request authorized
// by a DPoP-bound access token, only the app's own documents accepted, and
// each of its nine operations answered from the state, with the typed
// payload errors of the schema where the server refuses.
import { readFileSync } from 'node:fs';
import { buildSchema, execute } from 'graphql';
import { API_SCOPE, TokenError } from './AccessTokens.mjs';
import { DPoPError, SUPPORTED_ALGORITHMS, verifyProof } from './DPoP.mjs';
import { loadDocuments } from './Documents.mjs';
import { fromBase64URL, randomToken, toBase64URL } from './Encoding.mjs';
import { Answer, headerValues, mediaType } from './HTTP.mjs';
import { own } from './State.mjs';
import { COSE_KEY_LENGTH, jwkFromCOSE } from './WebAuthn.mjs';

export const REGISTRATION_CHALLENGE_LIFETIME_SECONDS = 300;
const CREDENTIAL_ID_LENGTH = 32;
const BODY_MEMBERS = new Set(['operationName', 'query', 'variables', 'extensions']);
const UUID = /^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$/;

// A 401 with the challenge the clients read (RFC 9449 section 7.1): no
// error at all when the request brought no credentials.
function unauthorized(error, description) {
  let challenge = 'DPoP';
  if (error) challenge += ` error="${error}", error_description="${description}",`;
  challenge += ` algs="${SUPPORTED_ALGORITHMS}"`;
  return new Answer(401, null, { 'WWW-Authenticate': challenge, 'Cache-Control': 'no-store' });
}

const payloadError = (typename, code, message, extra = {}) => ({ __typename: typename, code, message, ...extra });
const refused = (error) => ({ errors: [error] });
const deviceNotFound = () => payloadError('DeviceNotFoundError', 'DEVICE_NOT_FOUND', 'This device is not registered for the person.');
const orbadgeNotFound = () => payloadError('OrbadgeNotFoundError', 'ORBADGE_NOT_FOUND', 'The person holds no such Orbadge.');
const verificationRequired = () =>
  payloadError('PersonVerificationRequiredError', 'PERSON_VERIFICATION_REQUIRED', 'The person must be verified first.');
const relyingPartyRefused = () =>
  payloadError('RelyingPartyError', 'RELYING_PARTY_NOT_ALLOWED', 'The Orbadge does not sign in at this relying party.');
const challengeExpired = () => payloadError('ChallengeExpiredError', 'CHALLENGE_EXPIRED', 'The challenge has expired or was used.');
const malformed = (field, message) => payloadError('MalformedInputError', 'MALFORMED_INPUT', message, { field });
const credentialConflict = () =>
  payloadError('PasskeyCredentialConflictError', 'PASSKEY_CREDENTIAL_CONFLICT', 'A passkey with this credential id is registered already.');
const attestationRefused = () =>
  payloadError('AttestationValidationError', 'UNVERIFIED_DEVICE', 'This server cannot verify a key attestation.');
const personalPasskeyUnavailable = () =>
  payloadError('PersonalPasskeyUnavailableError', 'PERSONAL_PASSKEY_UNAVAILABLE', 'A personal passkey is not available to this person.');

export class GraphQLAPI {
  constructor({ store, clock, tokens, endpointURL, schemaPath, documentsPath, newDeviceOnReRegistration }) {
    this.store = store;
    this.clock = clock;
    this.tokens = tokens;
    this.endpointURL = endpointURL;
    this.newDeviceOnReRegistration = newDeviceOnReRegistration;
    this.schema = buildSchema(readFileSync(schemaPath, 'utf8'));
    this.documents = loadDocuments(documentsPath, this.schema);
  }

  async handle(request) {
    if (request.method !== 'POST') return new Answer(405, null, { Allow: 'POST' });
    const personId = await this.authorize(request);
    if (personId instanceof Answer) return personId;

    const responseType = String(request.headers.accept ?? '').includes('application/graphql-response+json')
      ? 'application/graphql-response+json'
      : 'application/json';
    const requestError = (message) =>
      new Answer(400, JSON.stringify({ errors: [{ message }] }), { 'Content-Type': responseType });
    if (mediaType(request) !== 'application/json') return new Answer(415, null);
    let body;
    try {
      body = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(request.body));
    } catch {
      return requestError('the body is not JSON');
    }
    if (body === null || typeof body !== 'object' || Array.isArray(body)) return requestError('the body is not a JSON object');
    const unknown = Object.keys(body).find((key) => !BODY_MEMBERS.has(key));
    if (unknown) return requestError(`unexpected member "${unknown}"`);
    if (typeof body.operationName !== 'string' || typeof body.query !== 'string') {
      return requestError('"operationName" and "query" must be texts');
    }
    for (const member of ['variables', 'extensions']) {
      const value = body[member];
      if (member in body && (value === null || typeof value !== 'object' || Array.isArray(value))) {
        return requestError(`"${member}", when present, must be an object`);
      }
    }
    const known = this.documents.get(body.operationName);
    if (!known || known.text !== body.query) return requestError('the query is none of the app\'s documents');
    const declared = known.document.definitions[0].variableDefinitions ?? [];
    if (declared.length === 0 && 'variables' in body) return requestError('an operation without variables sends no "variables"');

    const result = await execute({
      schema: this.schema,
      document: known.document,
      operationName: body.operationName,
      variableValues: body.variables ?? {},
      rootValue: this.root(personId),
    });
    if (!result.data) return new Answer(400, JSON.stringify(result), { 'Content-Type': responseType });
    return new Answer(200, JSON.stringify(result), { 'Content-Type': responseType });
  }

  // The person whose token and proof the request carries, or the refusal.
  async authorize(request) {
    const authorizations = headerValues(request, 'authorization');
    if (authorizations.length === 0) return unauthorized();
    if (authorizations.length > 1) return unauthorized('invalid_request', 'more than one Authorization field');
    const [, scheme, token] = /^([A-Za-z]+) +([A-Za-z0-9\-._~+/]+=*)$/.exec(authorizations[0]) ?? [];
    if (!scheme) return unauthorized('invalid_request', 'the Authorization field is malformed');
    if (scheme.toLowerCase() !== 'dpop') return unauthorized('invalid_token', 'the token is bound to a key: use the DPoP scheme');
    const nowSeconds = this.clock.nowSeconds();
    let claims;
    try {
      claims = await this.tokens.verify(token, nowSeconds);
    } catch (error) {
      if (error instanceof TokenError) return unauthorized('invalid_token', error.message);
      throw error;
    }
    let jkt;
    try {
      jkt = await verifyProof({
        fields: headerValues(request, 'dpop'),
        method: request.method,
        uri: this.endpointURL,
        accessToken: token,
        nowSeconds,
        seen: this.store.data.proofs,
      });
    } catch (error) {
      if (error instanceof DPoPError) return unauthorized('invalid_dpop_proof', error.message);
      throw error;
    }
    if (jkt !== claims.cnf.jkt) return unauthorized('invalid_dpop_proof', 'the proof is signed by another key than the token is bound to');
    if (!this.store.data.persons.some((person) => person.id === claims.sub)) {
      return unauthorized('invalid_token', 'the token names no person of this server');
    }
    if (!String(claims.scope).split(' ').includes(API_SCOPE)) {
      return new Answer(403, null, { 'WWW-Authenticate': `DPoP error="insufficient_scope", algs="${SUPPORTED_ALGORITHMS}"` });
    }
    return claims.sub;
  }

  root(personId) {
    const state = this.store.data;
    const person = state.persons.find((p) => p.id === personId);
    return {
      appMetadata: () => ({ links: { ...state.links } }),
      me: () => this.personView(person),
      registerDevice: ({ input }) => this.registerDevice(person, input),
      markDeviceSeen: ({ input }) => this.markDeviceSeen(person, input),
      requestPasskeyChallenge: ({ input }) => this.requestPasskeyChallenge(person, input),
      createPasskeyCredential: ({ input }) => this.createPasskeyCredential(person, input),
      requestPersonalPasskeyChallenge: ({ input }) => this.requestPersonalPasskeyChallenge(person, input),
      registerPersonalPasskey: ({ input }) => this.registerPersonalPasskey(person, input),
    };
  }

  personView(person) {
    const state = this.store.data;
    return {
      id: person.id,
      firstName: person.firstName,
      familyName: person.familyName,
      fullName: person.fullName,
      profilePicture: person.profilePicture,
      attributes: person.attributes,
      orbadges: person.orbadges.map((orbadge) => ({
        id: orbadge.id,
        email: orbadge.email,
        jobTitle: orbadge.jobTitle,
        organization: state.organizations.find((o) => o.id === orbadge.organizationId),
        relyingPartyIds: orbadge.relyingPartyIds,
        passkeys: ({ deviceId }) => {
          const device = own(state.devices, deviceId);
          if (!device || device.personId !== person.id) return [];
          return Object.entries(state.passkeys)
            .filter(([, p]) => p.deviceId === deviceId && p.orbadgeId === orbadge.id)
            .map(([id, p]) => ({ id, credentialId: p.credentialId, rpId: p.rpId, userHandle: p.userHandle }));
        },
      })),
    };
  }

  deviceOf(person, deviceId) {
    const device = own(this.store.data.devices, deviceId);
    return device && device.personId === person.id ? device : undefined;
  }

  registerDevice(person, input) {
    if (!UUID.test(input.installId)) {
      return refused(payloadError('InvalidInstallIdError', 'INVALID_INSTALL_ID', 'The install id is not a UUID.'));
    }
    if (!person.termsAccepted) {
      return refused(payloadError('TermsNotAcceptedError', 'TERMS_NOT_ACCEPTED', 'The person has not accepted the terms of use.'));
    }
    const state = this.store.data;
    const metadata = {};
    for (const field of ['appVersion', 'osVersion', 'model', 'locale', 'timeZone', 'biometricUnlock']) {
      if (input[field] !== undefined) metadata[field] = input[field];
    }
    const installId = input.installId.toLowerCase();
    const known = Object.entries(state.devices).find(([, d]) => d.personId === person.id && d.installId === installId);
    if (known && !this.newDeviceOnReRegistration) {
      // Registered again: the same device, passkeys and all.
      known[1].metadata = metadata;
      return { device: { id: known[0] }, errors: null };
    }
    if (known) forgetDevice(state, known[0]);
    const id = `device-${randomToken(12)}`;
    state.devices[id] = { personId: person.id, installId, metadata, registeredAt: this.clock.nowSeconds(), lastSeenAt: null };
    return { device: { id }, errors: null };
  }

  markDeviceSeen(person, input) {
    const device = this.deviceOf(person, input.deviceId);
    if (!device) return refused(deviceNotFound());
    device.lastSeenAt = this.clock.nowSeconds();
    if (input.biometricUnlock !== undefined) device.biometricUnlock = input.biometricUnlock;
    return { errors: null };
  }

  openChallenge(fields) {
    const challenge = randomToken(32);
    const expiresAt = this.clock.nowSeconds() + REGISTRATION_CHALLENGE_LIFETIME_SECONDS;
    this.store.data.registrationChallenges[challenge] = { ...fields, expiresAt };
    return { challenge, expiresAt: new Date(expiresAt * 1000).toISOString(), errors: null };
  }

  // Takes the open challenge `text` when it was issued for exactly this
  // registration; a challenge is used once, whatever the outcome.
  takeChallenge(text, fields) {
    const challenges = this.store.data.registrationChallenges;
    const challenge = own(challenges, text);
    if (!challenge) return false;
    const matches = Object.entries(fields).every(([key, value]) => challenge[key] === value);
    if (!matches) return false;
    delete challenges[text];
    return challenge.expiresAt > this.clock.nowSeconds();
  }

  requestPasskeyChallenge(person, input) {
    if (!this.deviceOf(person, input.deviceId)) return refused(deviceNotFound());
    const orbadge = person.orbadges.find((o) => o.id === input.orbadgeId);
    if (!orbadge) return refused(orbadgeNotFound());
    if (!person.verified) return refused(verificationRequired());
    if (typeof input.rpId !== 'string' || !orbadge.relyingPartyIds.includes(input.rpId)) return refused(relyingPartyRefused());
    return this.openChallenge({ kind: 'orbadge', personId: person.id, deviceId: input.deviceId, orbadgeId: orbadge.id, rpId: input.rpId });
  }

  // The new credential's key and id, or the malformed-input error naming the
  // field that is wrong.
  credentialMaterial(input) {
    const key = fromBase64URL(input.devicePublicKey);
    if (!key || key.length !== COSE_KEY_LENGTH || !jwkFromCOSE(key)) {
      return { error: malformed('devicePublicKey', 'The device public key is not a 77-byte COSE P-256 key.') };
    }
    if (fromBase64URL(input.credentialId)?.length !== CREDENTIAL_ID_LENGTH) {
      return { error: malformed('credentialId', 'The credential id is not 32 bytes in base64url.') };
    }
    if (!fromBase64URL(input.challenge)) return { error: malformed('challenge', 'The challenge is not base64url.') };
    return {};
  }

  credentialTaken(credentialId) {
    const state = this.store.data;
    return (
      Object.values(state.passkeys).some((p) => p.credentialId === credentialId) ||
      Object.values(state.personalPasskeys).some((p) => p.credentialId === credentialId) ||
      state.phonePasskeys.some((p) => p.credentialId === credentialId)
    );
  }

  createPasskeyCredential(person, input) {
    const { error } = this.credentialMaterial(input);
    if (error) return refused(error);
    if (!this.deviceOf(person, input.deviceId)) return refused(deviceNotFound());
    const orbadge = person.orbadges.find((o) => o.id === input.orbadgeId);
    if (!orbadge) return refused(orbadgeNotFound());
    if (!person.verified) return refused(verificationRequired());
    if (typeof input.rpId !== 'string' || !orbadge.relyingPartyIds.includes(input.rpId)) return refused(relyingPartyRefused());
    const fields = { kind: 'orbadge', personId: person.id, deviceId: input.deviceId, orbadgeId: orbadge.id, rpId: input.rpId };
    if (!this.takeChallenge(input.challenge, fields)) return refused(challengeExpired());
    if (input.attestation !== undefined && input.attestation !== null) return refused(attestationRefused());
    if (this.credentialTaken(input.credentialId)) return refused(credentialConflict());

    const state = this.store.data;
    // A slot holds one passkey: registering it again replaces the old one.
    for (const [id, p] of Object.entries(state.passkeys)) {
      if (p.deviceId === input.deviceId && p.orbadgeId === orbadge.id && p.rpId === input.rpId) delete state.passkeys[id];
    }
    const id = `passkey-${randomToken(12)}`;
    state.passkeys[id] = {
      deviceId: input.deviceId,
      orbadgeId: orbadge.id,
      rpId: input.rpId,
      credentialId: input.credentialId,
      userHandle: orbadge.userHandle,
      publicKey: input.devicePublicKey,
      createdAt: this.clock.nowSeconds(),
    };
    return { credential: { id, credentialId: input.credentialId, rpId: input.rpId, userHandle: orbadge.userHandle }, errors: null };
  }

  requestPersonalPasskeyChallenge(person, input) {
    if (!person.personalPasskeyAvailable) return refused(personalPasskeyUnavailable());
    if (!this.deviceOf(person, input.deviceId)) return refused(deviceNotFound());
    return this.openChallenge({ kind: 'personal', personId: person.id, deviceId: input.deviceId });
  }

  registerPersonalPasskey(person, input) {
    const { error } = this.credentialMaterial(input);
    if (error) return refused(error);
    if (!person.personalPasskeyAvailable) return refused(personalPasskeyUnavailable());
    if (!this.deviceOf(person, input.deviceId)) return refused(deviceNotFound());
    if (!this.takeChallenge(input.challenge, { kind: 'personal', personId: person.id, deviceId: input.deviceId })) {
      return refused(challengeExpired());
    }
    if (input.attestation !== undefined && input.attestation !== null) return refused(attestationRefused());
    if (this.credentialTaken(input.credentialId)) return refused(credentialConflict());
    // The person's own handle: the one their phone passkey has, if any.
    const phone = this.store.data.phonePasskeys.find((p) => p.personId === person.id);
    const userHandle = phone?.userHandle ?? toBase64URL(Buffer.from(person.id, 'utf8'));
    this.store.data.personalPasskeys[input.deviceId] = {
      credentialId: input.credentialId,
      userHandle,
      publicKey: input.devicePublicKey,
      createdAt: this.clock.nowSeconds(),
    };
    return { personalPasskey: { credentialId: input.credentialId, userHandle }, errors: null };
  }
}

// Removes a device with every passkey registered for it.
export function forgetDevice(state, deviceId) {
  if (!own(state.devices, deviceId)) return false;
  delete state.devices[deviceId];
  delete state.personalPasskeys[deviceId];
  for (const [id, passkey] of Object.entries(state.passkeys)) {
    if (passkey.deviceId === deviceId) delete state.passkeys[id];
  }
  for (const [challenge, record] of Object.entries(state.registrationChallenges)) {
    if (record.deviceId === deviceId) delete state.registrationChallenges[challenge];
  }
  return true;
}
