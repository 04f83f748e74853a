// The persons, organizations, Orbadges and phone passkeys a fresh state
// starts with. A seed is checked whole before anything is written, so a
// mistake in it is a clear error and never a half-made state.
import { createPrivateKey, createPublicKey, sign, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fromBase64URL, toBase64URL } from './Encoding.mjs';
import { coseFromJWK } from './WebAuthn.mjs';

export class SeedError extends Error {}

const PERSON_ATTRIBUTE_TYPES = new Set(['EMAIL', 'PHONE']);

function check(condition, where, what) {
  if (!condition) throw new SeedError(`seed: ${where} ${what}`);
}
const isText = (value) => typeof value === 'string' && value.length > 0;
const isOptionalText = (value) => value === null || value === undefined || typeof value === 'string';

export function readSeed(path) {
  let text;
  try {
    text = readFileSync(path, 'utf8');
  } catch (error) {
    throw new SeedError(`cannot read the seed ${path}: ${error.message}`);
  }
  try {
    return JSON.parse(text);
  } catch (error) {
    throw new SeedError(`the seed ${path} is not JSON: ${error.message}`);
  }
}

function checkIdentifiers(list, where) {
  const seen = new Set();
  list.forEach((entry, index) => {
    check(entry && typeof entry === 'object', `${where}[${index}]`, 'must be an object');
    check(isText(entry.id), `${where}[${index}].id`, 'must be a text');
    check(!seen.has(entry.id), `${where}[${index}].id`, `"${entry.id}" is used twice`);
    seen.add(entry.id);
  });
}

// The seed's phone passkey key as the phone keeps it, and as the server
// knows it: only its public part.
function phonePasskey(person, where, authDomain) {
  const passkey = person.phonePasskey;
  check(passkey && typeof passkey === 'object', where, 'must be an object');
  check(fromBase64URL(passkey.credentialId)?.length > 0, `${where}.credentialId`, 'must be base64url');
  check(fromBase64URL(passkey.userHandle)?.length > 0, `${where}.userHandle`, 'must be base64url');
  let key;
  try {
    key = createPrivateKey({ key: passkey.privateKey, format: 'jwk' });
  } catch (error) {
    throw new SeedError(`seed: ${where}.privateKey is no private JWK: ${error.message}`);
  }
  check(key.asymmetricKeyDetails?.namedCurve === 'prime256v1', `${where}.privateKey`, 'must be a P-256 key');
  const { kty, crv, x, y, d } = key.export({ format: 'jwk' });
  // The JWK's public point must be the private scalar's: a signature made
  // with one verifies with the other.
  const probe = Buffer.from('kavori seed check');
  const publicKey = createPublicKey({ key: { kty, crv, x, y }, format: 'jwk' });
  check(verify('sha256', probe, publicKey, sign('sha256', probe, key)), `${where}.privateKey`, 'has a public point that is not its own');
  return {
    server: {
      credentialId: passkey.credentialId,
      personId: person.id,
      userHandle: passkey.userHandle,
      publicKey: toBase64URL(coseFromJWK({ x, y })),
      counter: 0,
    },
    phone: {
      credentialId: passkey.credentialId,
      userHandle: passkey.userHandle,
      rpId: authDomain,
      privateKey: { kty, crv, x, y, d },
    },
  };
}

// The state a seed makes (without the server's own signing key) and the
// phone's key store.
export function stateFromSeed(seed) {
  check(seed && typeof seed === 'object' && !Array.isArray(seed), '', 'must be a JSON object');
  check(isText(seed.authDomain), 'authDomain', 'must be a text');
  const links = seed.links ?? {};
  check(isOptionalText(links.termsOfUse) && isOptionalText(links.privacyPolicy), 'links', 'must hold texts or null');
  check(Array.isArray(seed.organizations), 'organizations', 'must be a list');
  checkIdentifiers(seed.organizations, 'organizations');
  seed.organizations.forEach((organization, index) => {
    check(isText(organization.name), `organizations[${index}].name`, 'must be a text');
    for (const field of ['brandColor', 'logoUrl', 'primaryDomain']) {
      check(isOptionalText(organization[field]), `organizations[${index}].${field}`, 'must be a text or null');
    }
  });
  const organizationIds = new Set(seed.organizations.map((o) => o.id));
  check(Array.isArray(seed.persons), 'persons', 'must be a list');
  checkIdentifiers(seed.persons, 'persons');
  checkIdentifiers(seed.persons.flatMap((p) => p.orbadges ?? []), 'orbadges');

  const phonePasskeys = [];
  const phone = [];
  const persons = seed.persons.map((person, index) => {
    const where = `persons[${index}]`;
    for (const field of ['firstName', 'familyName', 'fullName']) {
      check(typeof person[field] === 'string', `${where}.${field}`, 'must be a text');
    }
    check(isOptionalText(person.profilePicture), `${where}.profilePicture`, 'must be a text or null');
    check(Array.isArray(person.orbadges), `${where}.orbadges`, 'must be a list');
    person.orbadges.forEach((orbadge, o) => {
      const at = `${where}.orbadges[${o}]`;
      check(organizationIds.has(orbadge.organizationId), `${at}.organizationId`, 'must name an organization');
      check(typeof orbadge.jobTitle === 'string', `${at}.jobTitle`, 'must be a text');
      check(isOptionalText(orbadge.email), `${at}.email`, 'must be a text or null');
      check(Array.isArray(orbadge.relyingPartyIds) && orbadge.relyingPartyIds.every(isText), `${at}.relyingPartyIds`, 'must be a list of texts');
      check(fromBase64URL(orbadge.userHandle)?.length > 0, `${at}.userHandle`, 'must be base64url');
    });
    const attributes = person.attributes ?? [];
    checkIdentifiers(attributes, `${where}.attributes`);
    attributes.forEach((attribute, a) => {
      check(PERSON_ATTRIBUTE_TYPES.has(attribute.type), `${where}.attributes[${a}].type`, 'must be EMAIL or PHONE');
      check(typeof attribute.value === 'string' && isText(attribute.verifiedAt), `${where}.attributes[${a}]`, 'needs a value and a verifiedAt');
    });
    if (person.phonePasskey !== undefined) {
      const passkey = phonePasskey(person, `${where}.phonePasskey`, seed.authDomain);
      phonePasskeys.push(passkey.server);
      phone.push(passkey.phone);
    }
    return {
      id: person.id,
      firstName: person.firstName,
      familyName: person.familyName,
      fullName: person.fullName,
      profilePicture: person.profilePicture ?? null,
      termsAccepted: person.termsAccepted !== false,
      verified: person.verified !== false,
      personalPasskeyAvailable: person.personalPasskeyAvailable !== false,
      attributes: attributes.map(({ id, type, value, verifiedAt }) => ({ id, type, value, verifiedAt })),
      orbadges: person.orbadges.map(({ id, organizationId, email, jobTitle, relyingPartyIds, userHandle }) => ({
        id,
        organizationId,
        email: email ?? null,
        jobTitle,
        relyingPartyIds: [...relyingPartyIds],
        userHandle,
      })),
    };
  });
  const credentialIds = phonePasskeys.map((p) => p.credentialId);
  check(new Set(credentialIds).size === credentialIds.length, 'phonePasskey.credentialId', 'is used twice');

  return {
    state: {
      authDomain: seed.authDomain,
      links: { termsOfUse: links.termsOfUse ?? null, privacyPolicy: links.privacyPolicy ?? null },
      organizations: seed.organizations.map(({ id, name, brandColor, logoUrl, primaryDomain }) => ({
        id,
        name,
        brandColor: brandColor ?? null,
        logoUrl: logoUrl ?? null,
        primaryDomain: primaryDomain ?? null,
      })),
      persons,
      phonePasskeys,
      signInChallenges: {},
      registrationChallenges: {},
      relyingPartyChallenges: {},
      grants: {},
      accessTokens: {},
      proofs: {},
      devices: {},
      passkeys: {},
      personalPasskeys: {},
    },
    phone,
  };
}
