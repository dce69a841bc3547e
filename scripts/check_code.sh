#!/usr/bin/env bash
# The code checks of the test command: the layer order, clang-format (check mode) and the
# project's clang-tidy (.clang-tidy) over src/ and tests/, every finding an error.
# $1: a configured build directory with compile_commands.json (default build/dev).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build="${1:-build/dev}"
jobs="$(nproc)"

bash scripts/check_layers.sh

find src tests bench tools \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
echo "check_code: formatting as .clang-format says"

find src tests tools -name '*.cpp' -print0 |
    xargs -0 -P"$jobs" -n4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null
echo "check_code: clang-tidy found nothing"
