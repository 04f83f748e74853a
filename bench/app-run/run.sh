#!/usr/bin/env bash
# Benchmarks of the app as scripts/run.sh builds it (build/local, against the
# local back end): from its start to its tray icon, from a click on the icon
# to the popover's first frame, and its resident memory and wake-ups per
# minute while idle with nothing shown. Then the same while idle once set
# up and signed in, which takes the test build of the same app in the same
# folder (its simulated device confirms at once, where the app would ask
# the desktop's polkit agent); it is set up through its window, its
# controls pressed through that build's control socket, signed in through
# the back end's software phone. On an X display
# and a session bus of their own, with a stand-in for the panel's tray
# (DesktopStandIn.cpp); each run in a fresh home. The argument is the number
# of runs (5).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh

build=build/local
. scripts/local-backend.sh
. scripts/headless-desktop.sh
stop() {
  stop_local_backend
  stop_headless_desktop
}
trap stop EXIT
start_local_backend -DKAVORI_TESTS=ON
cmake --build --preset local -j "$(nproc)" --target Kavori KavoriUnderTest \
  kavori-desktop-stand-in >/dev/null

start_headless_desktop
unset WAYLAND_DISPLAY
"$build/bench/app-run/kavori-desktop-stand-in" bench "$PWD/$build/Kavori.app/Contents/MacOS/Kavori" \
  "${1:-5}" "$PWD/$build/test-bundles/app/Kavori.app/Contents/MacOS/KavoriUnderTest"
