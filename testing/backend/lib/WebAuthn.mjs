// The WebAuthn byte formats this server reads and writes: the COSE form of a
// P-256 public key (the only one a passkey may register with), and the
// client data and authenticator data of an assertion.
import { createPublicKey, sign, verify } from 'node:crypto';
import { verifyAuthenticationResponse } from '@simplewebauthn/server';
import { fromBase64URL, sha256, toBase64URL } from './Encoding.mjs';

// A5 01 02 03 26 20 01 21 58 20 <x> 22 58 20 <y>: a map of kty EC2, alg
// ES256, crv P-256 and the two 32-byte coordinates, in this order and in
// their shortest CBOR forms. 77 bytes, no other layout is accepted.
const COSE_HEAD = Buffer.from([0xa5, 0x01, 0x02, 0x03, 0x26, 0x20, 0x01, 0x21, 0x58, 0x20]);
const COSE_Y = Buffer.from([0x22, 0x58, 0x20]);
export const COSE_KEY_LENGTH = 77;

export function coseFromCoordinates(x, y) {
  return Buffer.concat([COSE_HEAD, Buffer.from(x), COSE_Y, Buffer.from(y)]);
}

// The public key as a JWK, or null when the bytes are not a COSE P-256 key
// in the layout above or name no point of the curve.
export function jwkFromCOSE(bytes) {
  if (!bytes || bytes.length !== COSE_KEY_LENGTH) return null;
  if (!bytes.subarray(0, 10).equals(COSE_HEAD) || !bytes.subarray(42, 45).equals(COSE_Y)) return null;
  const jwk = {
    kty: 'EC',
    crv: 'P-256',
    x: toBase64URL(bytes.subarray(10, 42)),
    y: toBase64URL(bytes.subarray(45, 77)),
  };
  try {
    createPublicKey({ key: jwk, format: 'jwk' });
  } catch {
    return null;
  }
  return jwk;
}

export function coseFromJWK(jwk) {
  return coseFromCoordinates(fromBase64URL(jwk.x), fromBase64URL(jwk.y));
}

// The client data a browser (or the system's sheet) writes for an assertion.
export function clientDataJSON(challenge, origin, type = 'webauthn.get') {
  return JSON.stringify({ type, challenge, origin, crossOrigin: false });
}

export const FLAG_USER_PRESENT = 0x01;
export const FLAG_USER_VERIFIED = 0x04;
// Present, verified, backup eligible and backed up: a synced passkey's flags.
export const SYNCED_PASSKEY_FLAGS = 0x1d;

export function authenticatorData(rpId, flags, counter = 0) {
  const data = Buffer.alloc(37);
  sha256(Buffer.from(rpId, 'utf8')).copy(data, 0);
  data[32] = flags;
  data.writeUInt32BE(counter, 33);
  return data;
}

// What an assertion's authenticator data says, or null when it is too short.
export function readAuthenticatorData(bytes) {
  if (!bytes || bytes.length < 37) return null;
  return { rpIdHash: bytes.subarray(0, 32), flags: bytes[32], counter: bytes.readUInt32BE(33) };
}

// An assertion as an authenticator makes it: the client data for the
// challenge at the origin, authenticator data for the relying party, and
// the DER signature of `privateKey` over both. Each byte string base64url.
export function signAssertion(privateKey, { challenge, rpId, origin = `https://${rpId}`, flags = SYNCED_PASSKEY_FLAGS, counter = 0, type }) {
  const clientData = Buffer.from(clientDataJSON(challenge, origin, type), 'utf8');
  const data = authenticatorData(rpId, flags, counter);
  const signature = sign('sha256', Buffer.concat([data, sha256(clientData)]), { key: privateKey, dsaEncoding: 'der' });
  return { clientDataJSON: toBase64URL(clientData), authenticatorData: toBase64URL(data), signature: toBase64URL(signature) };
}

// Whether an assertion (its byte strings base64url) verifies for the
// challenge at https://<rpId> with the registered COSE key and counter:
// client data, relying party, user presence and verification, counter and
// signature. Gives the authenticator's new counter, or null.
export async function verifyAssertion({ credentialId, clientDataJSON: clientData, authenticatorData: data, signature, userHandle, challenge, rpId, publicKey, counter }) {
  try {
    const verification = await verifyAuthenticationResponse({
      response: {
        id: credentialId,
        rawId: credentialId,
        type: 'public-key',
        clientExtensionResults: {},
        response: { clientDataJSON: clientData, authenticatorData: data, signature, userHandle },
      },
      expectedChallenge: challenge,
      expectedOrigin: `https://${rpId}`,
      expectedRPID: rpId,
      authenticator: { credentialID: fromBase64URL(credentialId), credentialPublicKey: fromBase64URL(publicKey), counter },
      requireUserVerification: true,
    });
    const signed = verification.verified || verifiesWithOpenSSL({ clientData, data, signature, publicKey });
    return signed ? verification.authenticationInfo.newCounter : null;
  } catch {
    return null;
  }
}

// The signature check again, by OpenSSL. The library reads an r or s that
// DER writes shorter than 32 bytes (about one signature in 128) into too
// few bytes, and then refuses a good signature; everything else it checks
// before the signature, and throws for.
function verifiesWithOpenSSL({ clientData, data, signature, publicKey }) {
  const jwk = jwkFromCOSE(fromBase64URL(publicKey));
  if (!jwk) return false;
  const signed = Buffer.concat([fromBase64URL(data), sha256(fromBase64URL(clientData))]);
  return verify('sha256', signed, { key: createPublicKey({ key: jwk, format: 'jwk' }), dsaEncoding: 'der' }, fromBase64URL(signature));
}
