// Byte strings on the wire: unpadded base64url, read strictly (a text that
// is not the canonical encoding of some bytes is refused, never guessed at),
// and the digests and random values the server hands out.
import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';

const BASE64URL = /^[A-Za-z0-9_-]*$/;

export function toBase64URL(bytes) {
  return Buffer.from(bytes).toString('base64url');
}

// The bytes of an unpadded base64url text, or null when the text is not one
// (another alphabet, padding, a length no encoding has, trailing bits set).
export function fromBase64URL(text) {
  if (typeof text !== 'string' || !BASE64URL.test(text) || text.length % 4 === 1) return null;
  const bytes = Buffer.from(text, 'base64url');
  return bytes.toString('base64url') === text ? bytes : null;
}

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest();
}

export function randomToken(length = 32) {
  return toBase64URL(randomBytes(length));
}

// Compares two texts without telling by its timing where they differ.
export function sameSecret(a, b) {
  const left = Buffer.from(String(a));
  const right = Buffer.from(String(b));
  return left.length === right.length && timingSafeEqual(left, right);
}
