// The assertion check on signatures whose DER form is not the usual one.
import assert from 'node:assert/strict';
import { generateKeyPairSync } from 'node:crypto';
import { test } from 'node:test';
import { toBase64URL } from '../lib/Encoding.mjs';
import { coseFromJWK, signAssertion, verifyAssertion } from '../lib/WebAuthn.mjs';

// The length of r and of s in a DER ECDSA signature.
function integerLengths(der) {
  const rLength = der[3];
  return [rLength, der[5 + rLength]];
}

test('a signature whose r or s is shorter than 32 bytes verifies, and a wrong one still does not', async () => {
  const { privateKey, publicKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
  const cose = toBase64URL(coseFromJWK(publicKey.export({ format: 'jwk' })));
  const challenge = toBase64URL(Buffer.alloc(32, 1));
  // About one signature in 128 has a short r or s; 4000 tries miss one
  // with a chance below one in ten million.
  let short;
  for (let i = 0; i < 4000 && !short; i += 1) {
    const assertion = signAssertion(privateKey, { challenge, rpId: 'contoso.example' });
    const lengths = integerLengths(Buffer.from(assertion.signature, 'base64url'));
    if (lengths.some((length) => length < 32)) short = assertion;
  }
  assert.ok(short, 'no signature with a short r or s was made');
  const check = (assertion) =>
    verifyAssertion({ credentialId: 'AAAA', ...assertion, challenge, rpId: 'contoso.example', publicKey: cose, counter: 0 });
  assert.equal(await check(short), 0);
  const other = signAssertion(generateKeyPairSync('ec', { namedCurve: 'P-256' }).privateKey, { challenge, rpId: 'contoso.example' });
  assert.equal(await check({ ...short, signature: other.signature }), null);
  assert.equal(await check({ ...short, authenticatorData: other.authenticatorData.replace(/^./, 'A') }), null);
});
