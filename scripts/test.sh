#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a plain build with the code checks
# (scripts/check_code.sh: layer order, clang-format, clang-tidy), then the same under ASan and
# UBSan, then under ThreadSanitizer (suppressions in scripts/tsan.supp; the out-of-memory sweep
# is left out there, as the sanitizer's shadow memory does not fit its limits).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh test
jobs="$(nproc)"
for preset in dev asan tsan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j"$jobs"
    ctest --preset "$preset" -j"$jobs"
    # Layers, formatting and clang-tidy, once the dev build has its compile commands.
    if [ "$preset" = dev ]; then bash scripts/check_code.sh build/dev; fi
done
