// graphql-js comes from the lockfile, installed by scripts/install-deps.sh;
// without it the tools say so instead of failing on an import.
import { createRequire } from 'node:module';

export function requireGraphQL() {
  try {
    createRequire(import.meta.url).resolve('graphql');
    return true;
  } catch {
    console.error('graphql-js is not installed: run scripts/install-deps.sh (npm ci in graphql-schema/generator)');
    return false;
  }
}
