// A relying party as a site would be one: it hands out a challenge, then
// checks a device passkey's assertion against the key the device registered
// (the client data, the relying party's hash, user presence and
// verification, a zero counter, the DER signature and the user handle), so
// that a test can show that a passkey answered on the device signs in.
import { fromBase64URL, randomToken } from './Encoding.mjs';
import { json, readJSONObject } from './HTTP.mjs';
import { own } from './State.mjs';
import { FLAG_USER_PRESENT, FLAG_USER_VERIFIED, readAuthenticatorData, verifyAssertion } from './WebAuthn.mjs';

export const RELYING_PARTY_CHALLENGE_LIFETIME_SECONDS = 300;

const refusal = (error) => json(400, { verified: false, error });

export class RelyingParty {
  constructor({ store, clock }) {
    this.store = store;
    this.clock = clock;
  }

  challenge(request) {
    const body = readJSONObject(request, refusal);
    if (typeof body.rpId !== 'string' || body.rpId.length === 0) return refusal('"rpId" must be a text');
    const challenge = randomToken(32);
    this.store.data.relyingPartyChallenges[challenge] = {
      rpId: body.rpId,
      expiresAt: this.clock.nowSeconds() + RELYING_PARTY_CHALLENGE_LIFETIME_SECONDS,
    };
    return json(200, { challenge, origin: `https://${body.rpId}` });
  }

  async verify(request) {
    const body = readJSONObject(request, refusal);
    const fields = ['rpId', 'credentialId', 'clientDataJSON', 'authenticatorData', 'signature', 'userHandle'];
    for (const field of fields) {
      if (typeof body[field] !== 'string') return refusal(`"${field}" must be a text`);
      if (field !== 'rpId' && !fromBase64URL(body[field])?.length) return refusal(`"${field}" is not base64url`);
    }
    const state = this.store.data;
    const found = Object.entries(state.passkeys).find(([, p]) => p.credentialId === body.credentialId && p.rpId === body.rpId);
    if (!found) return refusal('no passkey with this credential id is registered for this relying party');
    const [passkeyId, passkey] = found;
    if (body.userHandle !== passkey.userHandle) return refusal('the user handle is not the passkey\'s');

    let clientData;
    try {
      clientData = JSON.parse(fromBase64URL(body.clientDataJSON).toString('utf8'));
    } catch {
      return refusal('the client data is not JSON');
    }
    const challenge = own(state.relyingPartyChallenges, clientData?.challenge);
    if (!challenge || challenge.rpId !== body.rpId) return refusal('the challenge was not issued by this relying party');
    delete state.relyingPartyChallenges[clientData.challenge];
    if (challenge.expiresAt <= this.clock.nowSeconds()) return refusal('the challenge has expired');

    const data = readAuthenticatorData(fromBase64URL(body.authenticatorData));
    if (!data) return refusal('the authenticator data is too short');
    if (!(data.flags & FLAG_USER_PRESENT) || !(data.flags & FLAG_USER_VERIFIED)) return refusal('the person was not verified');
    if (data.counter !== 0) return refusal('the signature counter is not zero');
    const counter = await verifyAssertion({
      credentialId: body.credentialId,
      clientDataJSON: body.clientDataJSON,
      authenticatorData: body.authenticatorData,
      signature: body.signature,
      userHandle: body.userHandle,
      challenge: clientData.challenge,
      rpId: body.rpId,
      publicKey: passkey.publicKey,
      counter: 0,
    });
    if (counter === null) return refusal('the assertion does not verify');
    return json(200, { verified: true, passkeyId, orbadgeId: passkey.orbadgeId, deviceId: passkey.deviceId });
  }
}
