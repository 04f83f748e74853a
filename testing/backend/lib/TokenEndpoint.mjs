// The token endpoint: the sign-in challenge bound to the session key's
// thumbprint, the sign-in grant by the phone passkey's WebAuthn assertion,
// the refresh grant, and revocation (RFC 7009).
import { verifyProof, DPoPError } from './DPoP.mjs';
import { fromBase64URL, randomToken, sha256, toBase64URL } from './Encoding.mjs';
import { Answer, RequestError, headerValues, json, oauthError, readForm, readJSONObject } from './HTTP.mjs';
import { own } from './State.mjs';
import { verifyAssertion } from './WebAuthn.mjs';

export const CLIENT_ID = 'kavori-macos';
export const SIGN_IN_GRANT_TYPE = 'urn:kavori:params:oauth:grant-type:webauthn';
export const CHALLENGE_LIFETIME_SECONDS = 300;
const KNOWN_SCOPES = new Set(['profile', 'kavori.api', 'offline_access']);
const DEFAULT_SCOPE = 'profile kavori.api';

const invalidRequest = (description) => oauthError(400, 'invalid_request', description);
const invalidGrant = (description) => oauthError(400, 'invalid_grant', description);

const hashOf = (token) => toBase64URL(sha256(Buffer.from(token, 'utf8')));

// The grant that holds a refresh token, by the token's digest: the state
// keeps no refresh token in the clear.
function grantHolding(grants, refreshToken) {
  const digest = hashOf(refreshToken);
  for (const [id, grant] of Object.entries(grants)) {
    if (grant.refreshTokens.includes(digest)) return [id, grant];
  }
  return [undefined, undefined];
}

function scopeOf(requested) {
  if (requested === undefined) return DEFAULT_SCOPE;
  const scopes = requested.split(' ');
  if (scopes.some((scope) => !KNOWN_SCOPES.has(scope))) {
    throw new RequestError(oauthError(400, 'invalid_scope', 'the scope names a value this server does not know'));
  }
  return [...new Set(scopes)].join(' ');
}

// The only client this server knows, a public one: it names itself.
function checkClient(form) {
  const clientId = form.get('client_id');
  if (clientId === undefined) throw new RequestError(invalidRequest('"client_id" is missing'));
  if (clientId !== CLIENT_ID) throw new RequestError(oauthError(401, 'invalid_client', 'the client is not known'));
}

export class TokenEndpoint {
  constructor({ store, clock, tokens, tokenEndpointURL, rotate }) {
    this.store = store;
    this.clock = clock;
    this.tokens = tokens;
    this.tokenEndpointURL = tokenEndpointURL;
    this.rotate = rotate;
  }

  challenge(request) {
    const body = readJSONObject(request, invalidRequest);
    const jkt = body.dpop_jkt;
    if (typeof jkt !== 'string' || fromBase64URL(jkt)?.length !== 32) {
      return invalidRequest('"dpop_jkt" must be the base64url SHA-256 thumbprint of a key');
    }
    const challenge = randomToken(32);
    this.store.data.signInChallenges[challenge] = {
      jkt,
      expiresAt: this.clock.nowSeconds() + CHALLENGE_LIFETIME_SECONDS,
    };
    return json(200, { challenge, expires_in: CHALLENGE_LIFETIME_SECONDS }, { 'Cache-Control': 'no-store' });
  }

  async token(request) {
    const form = readForm(request, invalidRequest);
    checkClient(form);
    const grantType = form.get('grant_type');
    if (grantType === undefined) return invalidRequest('"grant_type" is missing');
    if (grantType !== SIGN_IN_GRANT_TYPE && grantType !== 'refresh_token') {
      return oauthError(400, 'unsupported_grant_type', `the grant type "${grantType}" is not supported`);
    }
    let jkt;
    try {
      jkt = await verifyProof({
        fields: headerValues(request, 'dpop'),
        method: request.method,
        uri: this.tokenEndpointURL,
        nowSeconds: this.clock.nowSeconds(),
        seen: this.store.data.proofs,
      });
    } catch (error) {
      if (error instanceof DPoPError) return oauthError(400, 'invalid_dpop_proof', error.message);
      throw error;
    }
    return grantType === 'refresh_token' ? this.refresh(form, jkt) : this.signIn(form, jkt);
  }

  async signIn(form, jkt) {
    const scope = scopeOf(form.get('scope'));
    const fields = {};
    for (const name of ['credential_id', 'client_data_json', 'authenticator_data', 'signature']) {
      const value = form.get(name);
      if (value === undefined) return invalidRequest(`"${name}" is missing`);
      const bytes = fromBase64URL(value);
      if (bytes === null || bytes.length === 0) return invalidRequest(`"${name}" is not base64url`);
      fields[name] = { text: value, bytes };
    }
    let clientData;
    try {
      clientData = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(fields.client_data_json.bytes));
    } catch {
      return invalidGrant('assertion_invalid');
    }
    const challenges = this.store.data.signInChallenges;
    const challenge = own(challenges, clientData?.challenge);
    if (!challenge) return invalidGrant('challenge_expired');
    // Used once: whatever follows, this challenge is spent.
    delete challenges[clientData.challenge];
    if (challenge.expiresAt <= this.clock.nowSeconds()) return invalidGrant('challenge_expired');
    if (challenge.jkt !== jkt) return invalidGrant('assertion_invalid');

    const passkey = this.store.data.phonePasskeys.find((p) => p.credentialId === fields.credential_id.text);
    if (!passkey) return invalidGrant('credential_not_accepted');
    const counter = await verifyAssertion({
      credentialId: passkey.credentialId,
      clientDataJSON: fields.client_data_json.text,
      authenticatorData: fields.authenticator_data.text,
      signature: fields.signature.text,
      challenge: clientData.challenge,
      rpId: this.store.data.authDomain,
      publicKey: passkey.publicKey,
      counter: passkey.counter,
    });
    if (counter === null) return invalidGrant('assertion_invalid');
    passkey.counter = counter;

    const grantId = randomToken(12);
    const grant = {
      personId: passkey.personId,
      clientId: CLIENT_ID,
      scope,
      jkt,
      refreshTokens: [],
      createdAt: this.clock.nowSeconds(),
    };
    const refreshToken = scope.split(' ').includes('offline_access') ? randomToken(32) : undefined;
    if (refreshToken) grant.refreshTokens.push(hashOf(refreshToken));
    this.store.data.grants[grantId] = grant;
    return this.granted(grantId, grant, refreshToken);
  }

  async refresh(form, jkt) {
    const refreshToken = form.get('refresh_token');
    if (refreshToken === undefined) return invalidRequest('"refresh_token" is missing');
    const [grantId, grant] = grantHolding(this.store.data.grants, refreshToken);
    if (!grant) return invalidGrant('the refresh token is not valid');
    if (grant.jkt !== jkt) return invalidGrant('the refresh token is bound to another key');
    if (form.has('scope')) {
      const granted = new Set(grant.scope.split(' '));
      if (!scopeOf(form.get('scope')).split(' ').every((scope) => granted.has(scope))) {
        return oauthError(400, 'invalid_scope', 'the scope is wider than the grant\'s');
      }
    }
    let rotated;
    if (this.rotate) {
      rotated = randomToken(32);
      grant.refreshTokens = [hashOf(rotated)];
    }
    return this.granted(grantId, grant, rotated);
  }

  async granted(grantId, grant, refreshToken) {
    const { token, expiresIn } = await this.tokens.issue(grantId, grant, this.clock.nowSeconds());
    const body = { access_token: token, token_type: 'DPoP', expires_in: expiresIn, scope: grant.scope };
    if (refreshToken) body.refresh_token = refreshToken;
    return json(200, body, { 'Cache-Control': 'no-store' });
  }

  async revocation(request) {
    const form = readForm(request, invalidRequest);
    checkClient(form);
    const token = form.get('token');
    if (token === undefined) return invalidRequest('"token" is missing');
    const { grants, accessTokens } = this.store.data;
    const [grantId, grant] = grantHolding(grants, token);
    if (grant) {
      revokeGrant(this.store.data, grantId);
    } else {
      // An access token of ours ends on its own; one that is not is no
      // error (RFC 7009 section 2.2).
      try {
        const claims = await this.tokens.verify(token, this.clock.nowSeconds());
        delete accessTokens[claims.jti];
      } catch {
        // nothing to revoke
      }
    }
    return new Answer(200, null, { 'Cache-Control': 'no-store' });
  }
}

// Ends a grant with its refresh tokens and every access token issued under it.
export function revokeGrant(state, grantId) {
  delete state.grants[grantId];
  for (const [jti, record] of Object.entries(state.accessTokens)) {
    if (record.grantId === grantId) delete state.accessTokens[jti];
  }
}
