#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a plain build, then the same under ASan and UBSan.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh test
jobs="$(nproc)"
for preset in dev asan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j"$jobs"
    ctest --preset "$preset" -j"$jobs"
done
