// The person's phone in software: it holds the seeded phone passkey and
// answers a sign-in challenge as the phone's authenticator would, with user
// presence and verification, the flags of a synced passkey, a zero counter
// and a DER signature over the authenticator data and the client data's
// hash.
import { createPrivateKey } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { signAssertion } from './WebAuthn.mjs';

export const PHONE_FILE = 'phone.json';

export function readPhone(stateDir) {
  const { passkeys } = JSON.parse(readFileSync(join(stateDir, PHONE_FILE), 'utf8'));
  if (!Array.isArray(passkeys) || passkeys.length === 0) throw new Error('the phone holds no passkey');
  return passkeys;
}

// The assertion's byte strings, each base64url, for the base64url `challenge`.
// `change` alters the assertion (origin, relying party, flags, type) for
// tests that need it wrong in one way.
export function signSignIn(passkey, challenge, change = {}) {
  const key = createPrivateKey({ key: passkey.privateKey, format: 'jwk' });
  return {
    credentialId: passkey.credentialId,
    ...signAssertion(key, { challenge, rpId: passkey.rpId, ...change }),
    userHandle: passkey.userHandle,
  };
}
