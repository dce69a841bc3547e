#!/usr/bin/env bash
# The layer check: passes on the tree, and on small trees it fails exactly on an upward
# include, an engine file that includes winlib, or a folder without a place.
# $1: the repository root.
set -uo pipefail
repo="$1"
check="$repo/scripts/check_layers.sh"
fail=0

bash "$check" "$repo/src" >/dev/null || { echo "FAIL: the source tree has an upward include"; fail=1; }

# file, its include, expected exit status
cases=(
    "scan/a.cpp|shell/screen.h|1"
    "vm/a.cpp|startup/config.h|1"
    "vm/a.cpp|archive/laws.h|1"
    "base/a.h|dos/dos.h|1"
    "dupes/a.cpp|listout/listfile.h|1"
    "fileops/a.cpp|viewer/viewer.h|0"
    "scan/a.cpp|archive/laws.h|0"
    "startup/a.cpp|shell/screen.h|0"
    "winlib/a.cpp|base/report.h|0"
    "archive/a.cpp|winlib/video.h|1"
    "vm/a.h|winlib/keyboard.h|1"
    "dupes/a.cpp|winlib/cp437.h|1"
    "listout/a.cpp|winlib/window.h|0"
    "shell/a.cpp|winlib/video.h|0"
    "gadgets/a.cpp|base/globals.h|1"
)
for c in "${cases[@]}"; do
    IFS='|' read -r file include want <<<"$c"
    tree="$(mktemp -d)"
    mkdir -p "$tree/$(dirname "$file")"
    printf '#include <cstdio>\n\n#include "%s"\n' "$include" >"$tree/$file"
    bash "$check" "$tree" >/dev/null 2>&1
    got=$?
    rm -rf "$tree"
    if [ "$got" != "$want" ]; then
        echo "FAIL: $file including $include: exit $got, expected $want"
        fail=1
    fi
done
exit "$fail"
