#!/usr/bin/env node
// The software phone: signs a sign-in challenge with the phone passkey of
// the local back end's state and prints the assertion as one JSON line,
// every byte string in base64url:
//
//   node phone.mjs --state DIR --challenge B64URL
//   {"credentialId":…,"clientDataJSON":…,"authenticatorData":…,"signature":…,"userHandle":…}
import { fromBase64URL } from './lib/Encoding.mjs';
import { readPhone, signSignIn } from './lib/Phone.mjs';

const USAGE = 'usage: node phone.mjs --state DIR --challenge B64URL';
const args = process.argv.slice(2);
const options = {};
for (let i = 0; i < args.length; i += 2) {
  if (!['--state', '--challenge'].includes(args[i]) || args[i + 1] === undefined) {
    console.error(`unexpected "${args[i]}"\n${USAGE}`);
    process.exit(2);
  }
  options[args[i].slice(2)] = args[i + 1];
}
if (!options.state || !options.challenge) {
  console.error(USAGE);
  process.exit(2);
}
if (!fromBase64URL(options.challenge)?.length) {
  console.error('phone: the challenge is not base64url');
  process.exit(2);
}
let passkeys;
try {
  passkeys = readPhone(options.state);
} catch (error) {
  console.error(`phone: cannot read the phone's passkeys in ${options.state}: ${error.message}`);
  process.exit(1);
}
process.stdout.write(`${JSON.stringify(signSignIn(passkeys[0], options.challenge))}\n`);
