#!/usr/bin/env bash
# Sets up, builds and starts ZEP on the current directory. Arguments go to ZEP. The build
# holds all that `cmake --install build/release` needs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh" run
bash "$here/scripts/build_program.sh"
exec "$here/build/release/zep" "$@"
