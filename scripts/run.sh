#!/usr/bin/env bash
# Installs what the build needs, starts the local back end (testing/backend)
# and runs the app against it: a debug build whose bundle names the back
# end's addresses and auth domain, and whose sign-in goes through the back
# end's software phone. On a desktop the app shows its tray icon and its
# setup window there; without a display it runs on a virtual one, whose
# screen is saved as a picture whenever a window comes or goes, in
# build/local/screenshots. Quitting the app (Ctrl+C) stops the back end too;
# its state stays in build/local/local-backend for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/local
. scripts/local-backend.sh
. scripts/headless-desktop.sh
stop() {
  stop_local_backend
  stop_headless_desktop
}
trap stop EXIT
start_local_backend
cmake --build --preset local -j "$(nproc)" --target Kavori KavoriCredentialProvider \
  kavori-desktop-stand-in

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  start_headless_desktop
  shots="$PWD/$build/screenshots"
  rm -rf "$shots"
  "$build/bench/app-run/kavori-desktop-stand-in" screenshots "$shots" &
  headless_pids+=($!)
  echo "run.sh: there is no display here, so the app runs on a virtual one;"
  echo "run.sh: pictures of its screen are saved in $shots as its windows come and go"
fi
# The app runs until it is quit; the extension is started by whoever asks for
# a passkey, one request at a time.
"$build/Kavori.app/Contents/MacOS/Kavori"
