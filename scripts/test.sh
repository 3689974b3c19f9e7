#!/usr/bin/env bash
# Builds Glossmere with its tests and runs the whole suite headless.
#   scripts/test.sh [ctest arguments...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/bootstrap.sh"
build="${GLOSSMERE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
cd "$build"
jobs="${GLOSSMERE_TEST_JOBS:-$(nproc)}"
bash "$root/scripts/headless.sh" ctest --output-on-failure -j "$jobs" "$@"
