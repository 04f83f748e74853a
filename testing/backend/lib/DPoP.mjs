// Proofs of possession (RFC 9449), checked as its section 4.3 lists: one
// "DPoP" field holding a JWT; typ "dpop+jwt"; an asymmetric algorithm this
// server supports (ES256); a public JWK in the header that verifies the
// signature; htm and htu naming this request; iat within a window of now;
// a jti never seen before; and, beside an access token, ath its hash and the
// key the one the token is bound to.
import { EmbeddedJWK, calculateJwkThumbprint, decodeProtectedHeader, jwtVerify } from 'jose';
import { sha256, toBase64URL } from './Encoding.mjs';

// How far a proof's issue time may lie from the server's clock, either way.
export const PROOF_WINDOW_SECONDS = 60;
export const SUPPORTED_ALGORITHMS = 'ES256';

export class DPoPError extends Error {}

function fail(description) {
  throw new DPoPError(description);
}

// The URI a proof must name: scheme, host and port compared as RFC 3986's
// syntax-based normalisation compares them, the path exactly.
function normalisedURI(text) {
  try {
    return new URL(text).href;
  } catch {
    return null;
  }
}

// Checks the proof of one request. `fields` are the values of its "DPoP"
// header fields; `seen` maps the jti of every accepted proof to the second at
// which the window lets it go, and takes this proof's. Gives the thumbprint
// of the proof's key.
export async function verifyProof({ fields, method, uri, accessToken, nowSeconds, seen }) {
  if (!fields || fields.length === 0) fail('the request carries no DPoP proof');
  if (fields.length > 1) fail('the request carries more than one DPoP proof');
  const proof = fields[0];

  let header;
  try {
    header = decodeProtectedHeader(proof);
  } catch {
    fail('the DPoP proof is not a JWT');
  }
  if (header.typ !== 'dpop+jwt') fail('the DPoP proof\'s typ is not dpop+jwt');
  if (header.alg !== SUPPORTED_ALGORITHMS) fail(`the DPoP proof's alg is not ${SUPPORTED_ALGORITHMS}`);
  const jwk = header.jwk;
  if (!jwk || typeof jwk !== 'object' || jwk.kty !== 'EC' || jwk.crv !== 'P-256') {
    fail('the DPoP proof carries no P-256 public JWK');
  }
  if ('d' in jwk) fail('the DPoP proof\'s JWK holds a private key');

  let claims;
  try {
    ({ payload: claims } = await jwtVerify(proof, EmbeddedJWK, {
      algorithms: [SUPPORTED_ALGORITHMS],
      currentDate: new Date(nowSeconds * 1000),
    }));
  } catch {
    fail('the DPoP proof\'s signature does not verify');
  }

  if (typeof claims.jti !== 'string' || claims.jti.length === 0 || claims.jti.length > 256) {
    fail('the DPoP proof has no jti');
  }
  if (typeof claims.htm !== 'string') fail('the DPoP proof has no htm');
  if (typeof claims.htu !== 'string') fail('the DPoP proof has no htu');
  if (!Number.isInteger(claims.iat)) fail('the DPoP proof has no iat');
  if (claims.htm !== method) fail('the DPoP proof is for another method');
  const htu = normalisedURI(claims.htu);
  if (htu === null || htu !== normalisedURI(uri)) fail('the DPoP proof is for another URI');
  if (Math.abs(claims.iat - nowSeconds) > PROOF_WINDOW_SECONDS) fail('the DPoP proof\'s iat is outside the window');
  if (accessToken !== undefined) {
    if (claims.ath !== toBase64URL(sha256(Buffer.from(accessToken, 'utf8')))) {
      fail('the DPoP proof\'s ath is not the hash of the access token');
    }
  }
  // Kept by digest: the identifier is the client's text, and no text may
  // collide with what a JavaScript object already has.
  const replayKey = toBase64URL(sha256(Buffer.from(claims.jti, 'utf8')));
  if (Object.hasOwn(seen, replayKey)) fail('the DPoP proof\'s jti was used before');

  const thumbprint = await calculateJwkThumbprint({ kty: jwk.kty, crv: jwk.crv, x: jwk.x, y: jwk.y }, 'sha256');
  seen[replayKey] = claims.iat + PROOF_WINDOW_SECONDS;
  return thumbprint;
}
