// The person's phone in software: it holds the seeded phone passkey and
// answers a sign-in challenge as the phone's authenticator would, with user
// presence and verification, the flags of a synced passkey, a zero counter
// and a DER signature over the authenticator data and the client data's
// hash.
import { createPrivateKey, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { sha256, toBase64URL } from './Encoding.mjs';
import { SYNCED_PASSKEY_FLAGS, authenticatorData, clientDataJSON } from './WebAuthn.mjs';

export const PHONE_FILE = 'phone.json';

export function readPhone(stateDir) {
  const { passkeys } = JSON.parse(readFileSync(join(stateDir, PHONE_FILE), 'utf8'));
  if (!Array.isArray(passkeys) || passkeys.length === 0) throw new Error('the phone holds no passkey');
  return passkeys;
}

// The assertion's byte strings, each base64url, for the base64url `challenge`.
export function signSignIn(passkey, challenge) {
  const clientData = Buffer.from(clientDataJSON(challenge, `https://${passkey.rpId}`), 'utf8');
  const data = authenticatorData(passkey.rpId, SYNCED_PASSKEY_FLAGS);
  const key = createPrivateKey({ key: passkey.privateKey, format: 'jwk' });
  const signature = sign('sha256', Buffer.concat([data, sha256(clientData)]), { key, dsaEncoding: 'der' });
  return {
    credentialId: passkey.credentialId,
    clientDataJSON: toBase64URL(clientData),
    authenticatorData: toBase64URL(data),
    signature: toBase64URL(signature),
    userHandle: passkey.userHandle,
  };
}
