#!/usr/bin/env bash
# Installs what the build needs, builds the two programs into their bundles
# and starts the app from the bundle the build laid out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target Kavori KavoriCredentialProvider
# The app runs until it is quit (Ctrl+C here); the extension is started by
# whoever asks for a passkey, one request at a time.
exec build/release/Kavori.app/Contents/MacOS/Kavori
