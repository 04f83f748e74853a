// The whole server: one HTTP listener on the loopback interface with the
// token endpoint under /auth/, the GraphQL API under /api/, the relying
// party under /rp/ and, when asked for, the test hooks under /test-hooks/.
// Requests are handled one at a time, so each sees the state that the one
// before it left, and each change is on the disk before its answer leaves.
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { AccessTokens, newSigningKey } from './AccessTokens.mjs';
import { GraphQLAPI, forgetDevice } from './GraphQLAPI.mjs';
import { Answer, RequestError, json, readJSONObject } from './HTTP.mjs';
import { PHONE_FILE } from './Phone.mjs';
import { RelyingParty } from './RelyingParty.mjs';
import { readSeed, stateFromSeed } from './Seed.mjs';
import { StateStore, writeFileAtomically } from './State.mjs';
import { TokenEndpoint, revokeGrant } from './TokenEndpoint.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repository = join(here, '..', '..', '..');
export const DEFAULT_SEED = join(here, '..', 'seed.json');
export const SCHEMA_PATH = join(repository, 'graphql-schema', 'schema', 'schema.graphql');
export const DOCUMENTS_PATH = join(repository, 'graphql-schema', 'documents');
const BODY_LIMIT = 1 << 20;
const ISSUER = 'urn:kavori:local-backend';
const API_AUDIENCE = 'kavori.api';

export const systemClock = { nowSeconds: () => Math.floor(Date.now() / 1000) };

// Runs the jobs given to it one after the other.
class Queue {
  tail = Promise.resolve();
  run(job) {
    const result = this.tail.then(job);
    this.tail = result.catch(() => {});
    return result;
  }
}

// Drops what no longer counts: spent proof identifiers, challenges and
// access tokens past their time.
function prune(state, nowSeconds) {
  for (const [key, until] of Object.entries(state.proofs)) if (until < nowSeconds) delete state.proofs[key];
  for (const map of [state.signInChallenges, state.registrationChallenges, state.relyingPartyChallenges, state.accessTokens]) {
    for (const [key, record] of Object.entries(map)) if (record.expiresAt < nowSeconds - 3600) delete map[key];
  }
}

// Opens (or makes from the seed) the state in `stateDir` and listens on
// 127.0.0.1:`port`. Resolves once it listens, with its addresses.
export async function startBackend({
  stateDir,
  seedPath = DEFAULT_SEED,
  port = 0,
  clock = systemClock,
  testHooks = false,
  rotate = false,
  newDeviceOnReRegistration = false,
  log = (line) => process.stderr.write(`${line}\n`),
}) {
  const signingKey = await newSigningKey();
  const store = new StateStore(stateDir, () => {
    const { state, phone } = stateFromSeed(readSeed(seedPath));
    // The phone's key store first: a state is never without its phone.
    writeFileAtomically(join(stateDir, PHONE_FILE), JSON.stringify({ passkeys: phone }));
    return { ...state, signingKey };
  });

  const server = createServer();
  const queue = new Queue();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  const urls = {
    port: server.address().port,
    authBaseURL: `${origin}/auth/`,
    apiBaseURL: `${origin}/api/`,
    relyingPartyChallengeURL: `${origin}/rp/challenge`,
    relyingPartyCheckURL: `${origin}/rp/verify`,
    authDomain: store.data.authDomain,
  };
  if (testHooks) urls.testHooksURL = `${origin}/test-hooks/`;

  // Named apart from the port, so that tokens outlive a restart on another.
  const tokens = new AccessTokens({ store, issuer: ISSUER, audience: API_AUDIENCE });
  const tokenEndpoint = new TokenEndpoint({ store, clock, tokens, tokenEndpointURL: `${origin}/auth/connect/token`, rotate });
  const api = new GraphQLAPI({
    store,
    clock,
    tokens,
    endpointURL: `${origin}/api/graphql/`,
    schemaPath: SCHEMA_PATH,
    documentsPath: DOCUMENTS_PATH,
    newDeviceOnReRegistration,
  });
  const relyingParty = new RelyingParty({ store, clock });
  const hooks = testHooks ? testHookRoutes(store, clock) : {};

  const routes = {
    '/auth/connect/webauthn/challenge': (request) => tokenEndpoint.challenge(request),
    '/auth/connect/token': (request) => tokenEndpoint.token(request),
    '/auth/connect/revocation': (request) => tokenEndpoint.revocation(request),
    '/rp/challenge': (request) => relyingParty.challenge(request),
    '/rp/verify': (request) => relyingParty.verify(request),
    ...hooks,
  };

  async function answer(request) {
    const path = request.url.split('?')[0];
    if (path === '/api/graphql/') return api.handle(request);
    const route = Object.hasOwn(routes, path) ? routes[path] : undefined;
    if (!route) return new Answer(404);
    if (request.method !== 'POST') return new Answer(405, null, { Allow: 'POST' });
    return route(request);
  }

  async function handle(request) {
    prune(store.data, clock.nowSeconds());
    let result;
    try {
      result = await answer(request);
    } catch (error) {
      if (!(error instanceof RequestError)) {
        store.revert();
        log(`backend: ${request.method} ${request.url} failed: ${error.stack ?? error}`);
        return json(500, { error: 'server_error' });
      }
      result = error.answer;
    }
    try {
      store.save();
    } catch (error) {
      log(`backend: the state could not be written: ${error.message}`);
      return json(503, { error: 'temporarily_unavailable' });
    }
    return result;
  }

  server.on('request', (request, response) => {
    const chunks = [];
    let size = 0;
    let refused = false;
    request.on('data', (chunk) => {
      size += chunk.length;
      if (size > BODY_LIMIT) refused = true;
      else chunks.push(chunk);
    });
    request.on('end', async () => {
      try {
        const result = refused
          ? new Answer(413)
          : await queue.run(() => handle(Object.assign(request, { body: Buffer.concat(chunks) })));
        response.writeHead(result.status, result.headers);
        response.end(result.body ?? undefined);
      } catch (error) {
        log(`backend: no answer to ${request.method} ${request.url}: ${error.message}`);
        response.destroy();
      }
    });
  });

  return {
    urls,
    store,
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections?.();
      }),
  };
}

function testHookRoutes(store, clock) {
  const state = () => store.data;
  const refuse = (message) => json(400, { error: message });
  return {
    '/test-hooks/expire-challenges': () => {
      const now = clock.nowSeconds();
      let count = 0;
      for (const map of [state().signInChallenges, state().registrationChallenges, state().relyingPartyChallenges]) {
        for (const record of Object.values(map)) {
          record.expiresAt = now;
          count += 1;
        }
      }
      return json(200, { count });
    },
    '/test-hooks/expire-access-tokens': () => {
      const now = clock.nowSeconds();
      const records = Object.values(state().accessTokens);
      for (const record of records) record.expiresAt = now;
      return json(200, { count: records.length });
    },
    '/test-hooks/revoke-grant': (request) => {
      const body = readJSONObject(request, refuse);
      if (body.thumbprint !== undefined && typeof body.thumbprint !== 'string') return refuse('"thumbprint" must be a text');
      const ids = Object.entries(state().grants)
        .filter(([, grant]) => body.thumbprint === undefined || grant.jkt === body.thumbprint)
        .map(([id]) => id);
      for (const id of ids) revokeGrant(state(), id);
      return json(200, { count: ids.length });
    },
    '/test-hooks/forget-device': (request) => {
      const body = readJSONObject(request, refuse);
      if (typeof body.deviceId !== 'string') return refuse('"deviceId" must be a text');
      return json(200, { count: forgetDevice(state(), body.deviceId) ? 1 : 0 });
    },
  };
}
