// Access tokens: JWTs signed with the server's own key and bound to the
// session key by its thumbprint ("cnf.jkt"). The server also remembers each
// one it issued, so that a revoked grant, or the test hook that expires them,
// ends its tokens before their time.
import { SignJWT, exportJWK, generateKeyPair, importJWK, jwtVerify } from 'jose';
import { randomToken } from './Encoding.mjs';
import { own } from './State.mjs';

export const ACCESS_TOKEN_LIFETIME_SECONDS = 600;
export const API_SCOPE = 'kavori.api';

export class TokenError extends Error {}

export async function newSigningKey() {
  const { privateKey } = await generateKeyPair('ES256', { extractable: true });
  return { kid: randomToken(12), jwk: await exportJWK(privateKey) };
}

export class AccessTokens {
  constructor({ store, issuer, audience }) {
    this.store = store;
    this.issuer = issuer;
    this.audience = audience;
  }

  async keys() {
    if (!this.privateKey) {
      const { kid, jwk } = this.store.data.signingKey;
      this.kid = kid;
      this.privateKey = await importJWK(jwk, 'ES256');
      const { d, ...publicJWK } = jwk;
      this.publicKey = await importJWK(publicJWK, 'ES256');
    }
    return { privateKey: this.privateKey, publicKey: this.publicKey };
  }

  // A new access token for a grant; the caller saves the state.
  async issue(grantId, grant, nowSeconds) {
    const { privateKey } = await this.keys();
    const jti = randomToken(16);
    const expiresAt = nowSeconds + ACCESS_TOKEN_LIFETIME_SECONDS;
    const token = await new SignJWT({ client_id: grant.clientId, scope: grant.scope, cnf: { jkt: grant.jkt } })
      .setProtectedHeader({ alg: 'ES256', typ: 'at+jwt', kid: this.kid })
      .setIssuer(this.issuer)
      .setAudience(this.audience)
      .setSubject(grant.personId)
      .setJti(jti)
      .setIssuedAt(nowSeconds)
      .setExpirationTime(expiresAt)
      .sign(privateKey);
    this.store.data.accessTokens[jti] = { grantId, expiresAt };
    return { token, expiresIn: ACCESS_TOKEN_LIFETIME_SECONDS };
  }

  // The claims of a token that is good now: signed by this server for this
  // API, not expired, and still on record under a grant that stands.
  async verify(token, nowSeconds) {
    const { publicKey } = await this.keys();
    let claims;
    try {
      ({ payload: claims } = await jwtVerify(token, publicKey, {
        algorithms: ['ES256'],
        typ: 'at+jwt',
        issuer: this.issuer,
        audience: this.audience,
        currentDate: new Date(nowSeconds * 1000),
      }));
    } catch (error) {
      throw new TokenError(error.code === 'ERR_JWT_EXPIRED' ? 'the access token has expired' : 'the access token is not valid');
    }
    const record = own(this.store.data.accessTokens, claims.jti);
    if (!record || record.expiresAt <= nowSeconds) throw new TokenError('the access token has expired');
    if (!own(this.store.data.grants, record.grantId)) throw new TokenError('the access token was revoked');
    if (typeof claims.cnf?.jkt !== 'string') throw new TokenError('the access token is not bound to a key');
    return claims;
  }
}
