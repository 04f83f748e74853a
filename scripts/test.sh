#!/usr/bin/env bash
# Installs what the build needs, then builds everything and runs the whole
# test suite twice: with the address and undefined-behaviour sanitizers
# (preset ci) and with the thread sanitizer (preset tsan), warnings as errors
# in both. Then the fuzz targets (preset fuzz, clang with libFuzzer): each
# over its corpus and a short fixed run (docs/fuzzing.md). The builds have
# folders of their own and run one after the other, each with every core.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
for preset in ci tsan fuzz; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
