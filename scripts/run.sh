#!/usr/bin/env bash
# Installs what the build needs, starts the local back end (testing/backend)
# and runs the app against it: a debug build whose bundle names the back
# end's addresses and auth domain, and whose sign-in goes through the back
# end's software phone. Quitting the app (Ctrl+C) stops the back end too; its
# state stays in build/local/local-backend for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/local
state="$PWD/$build/local-backend"
line="$build/local-backend.json"
mkdir -p "$state"
rm -f "$line"
node testing/backend/server.mjs --state "$state" --port "${KAVORI_BACKEND_PORT:-8787}" \
  >"$line" </dev/null &
backend=$!
trap 'kill "$backend" 2>/dev/null || true; wait "$backend" 2>/dev/null || true' EXIT
for _ in $(seq 200); do
  [ -s "$line" ] && break
  kill -0 "$backend" 2>/dev/null || { echo "run.sh: the local back end did not start" >&2; exit 1; }
  sleep 0.1
done
# One field of the line the back end printed once it listened.
field() {
  node -e 'const [file, key] = process.argv.slice(1);
           const line = require("fs").readFileSync(file, "utf8").split("\n")[0];
           process.stdout.write(String(JSON.parse(line)[key]));' "$line" "$1"
}

cmake --preset local -DKAVORI_API_BASE_URL="$(field apiBaseURL)" \
  -DKAVORI_AUTH_BASE_URL="$(field authBaseURL)" -DKAVORI_AUTH_DOMAIN="$(field authDomain)" \
  -DKAVORI_LOCAL_BACKEND_STATE="$state" >/dev/null
cmake --build --preset local -j "$(nproc)" --target Kavori KavoriCredentialProvider
# The app runs until it is quit; the extension is started by whoever asks for
# a passkey, one request at a time.
"$build/Kavori.app/Contents/MacOS/Kavori"
