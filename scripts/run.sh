#!/usr/bin/env bash
# Sets up, builds and starts ZEP on the current directory. Arguments go to ZEP.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh" run
cmake --preset release -S "$here" >/dev/null
cmake --build "$here/build/release" --target zep -j"$(nproc)" >/dev/null
exec "$here/build/release/zep" "$@"
