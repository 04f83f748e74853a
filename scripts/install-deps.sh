#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: when
# everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format git
  libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libplist-dev
  libsqlite3-dev libicu-dev libsecret-1-dev libglib2.0-dev libasio-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  dbus-daemon util-linux
  # The test command's check of the coroutine shapes (docs/async.md).
  python3
  # The extension's step view; libqt6gui6 (pulled in) has the offscreen
  # platform its tests draw on, and fontconfig needs a font to draw with.
  qt6-base-dev fonts-dejavu-core
  # The step view asks the X display whether it answers before Qt does; the
  # desktop stand-in of scripts/run.sh and of the app's benchmarks
  # (bench/app-run) watches its windows.
  libxcb1-dev
  # The fuzz targets: clang with libFuzzer and the sanitizers' runtimes.
  clang-14 libclang-rt-14-dev
  # The app's views: Qt Quick with the modules its QML imports, SVG for the
  # image assets, qmllint for the test command's check.
  qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev qml6-module-qtqml
  qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-window
  qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes
  # Security keys for the sign-in; the updater's archives; the phone-app
  # panel's QR codes.
  libfido2-dev libarchive-dev libqrencode-dev
  # The updater's signing tool (scripts/update-signing.sh) and its tests.
  openssl
  # The login item's autostart entry is checked with desktop-file-validate;
  # the whole app runs under Xvfb in its end-to-end tests.
  desktop-file-utils xvfb xauth
)

# Node with npm for the GraphQL generator: Debian's nodejs and npm, unless a
# Node that brings its own npm is already installed (its package conflicts
# with Debian's npm).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm packages of the GraphQL generator (graphql-js) and of the local back
# end (graphql-js, SimpleWebAuthn, jose), each exactly as its lockfile pins
# it; installed again only when its lockfile changed since the last install.
# Both pin versions that run on Debian 12's Node 18 as well as on Node 20.
root="$(cd "$(dirname "$0")/.." && pwd)"
for folder in graphql-schema/generator testing/backend; do
  dir="$root/$folder"
  if [ -f "$dir/package-lock.json" ] &&
     ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.installed-lock.json"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$dir/node_modules/.installed-lock.json"
  fi
done
