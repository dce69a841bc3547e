#!/usr/bin/env bash
# What the run command builds is all that `cmake --install` needs: a fresh tree built by
# it installs the program, its manual page and the default ZEP.SAV.
# $1: the repository root.
set -euo pipefail
repo="$1"
work="$(mktemp -d /tmp/zep-install-XXXXXX)"
trap 'rm -rf "$work"' EXIT
bash "$repo/scripts/build_program.sh" "$work/build" -DCMAKE_BUILD_TYPE=Debug
cmake --install "$work/build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install after the run command's build"; exit 1; }
for f in bin/zep share/zep/ZEP.SAV share/man/man1/zep.1; do
    [ -f "$work/usr/$f" ] || { echo "FAIL: $f not installed"; exit 1; }
done
echo "install after the run command's build: ok"
