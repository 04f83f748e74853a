# Sourced by scripts/run.sh and bench/app-run/run.sh (from the repository's
# root): start_local_backend starts the local back end (testing/backend),
# its state kept in build/local/local-backend, and configures the local
# preset (build/local) for it: the bundle names the back end's addresses
# and auth domain, and the sign-in goes through its software phone. Its
# arguments are further settings for that configuration. The caller's EXIT
# trap calls stop_local_backend.
local_backend_pid=

start_local_backend() {
  local build=build/local
  local state="$PWD/$build/local-backend"
  local line="$build/local-backend.json"
  mkdir -p "$state"
  rm -f "$line"
  node testing/backend/server.mjs --state "$state" --port "${KAVORI_BACKEND_PORT:-8787}" \
    >"$line" </dev/null &
  local_backend_pid=$!
  for _ in $(seq 200); do
    [ -s "$line" ] && break
    kill -0 "$local_backend_pid" 2>/dev/null ||
      { echo "the local back end did not start" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$line" ] || { echo "the local back end did not start" >&2; return 1; }
  # One field of the line the back end printed once it listened.
  field() {
    node -e 'const [file, key] = process.argv.slice(1);
             const line = require("fs").readFileSync(file, "utf8").split("\n")[0];
             process.stdout.write(String(JSON.parse(line)[key]));' "$line" "$1"
  }
  cmake --preset local -DKAVORI_API_BASE_URL="$(field apiBaseURL)" \
    -DKAVORI_AUTH_BASE_URL="$(field authBaseURL)" -DKAVORI_AUTH_DOMAIN="$(field authDomain)" \
    -DKAVORI_LOCAL_BACKEND_STATE="$state" "$@" >/dev/null
}

stop_local_backend() {
  [ -n "$local_backend_pid" ] || return 0
  kill "$local_backend_pid" 2>/dev/null || true
  wait "$local_backend_pid" 2>/dev/null || true
  local_backend_pid=
}
