#!/usr/bin/env bash
# Installs what the build needs, builds the two programs into their bundles
# and starts each against the bundle the build laid out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target Kavori KavoriCredentialProvider
bundle=build/release/Kavori.app
"$bundle/Contents/MacOS/Kavori"
"$bundle/Contents/PlugIns/KavoriCredentialProvider.appex/Contents/MacOS/KavoriCredentialProvider"
