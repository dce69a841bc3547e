#!/usr/bin/env bash
# Builds the program and everything `cmake --install` puts in place (the default ZEP.SAV
# among it), in the release tree or in the build directory given.
# $1 (optional): a build directory to configure and build instead of build/release; further
# arguments go to its configure step.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -eq 0 ]; then
    cmake --preset release -S "$here" >/dev/null
    build="$here/build/release"
else
    build="$1"
    shift
    cmake -S "$here" -B "$build" -DZEP_TESTS=OFF "$@" >/dev/null
fi
cmake --build "$build" --target zep zep_default_sav -j"$(nproc)" >/dev/null
