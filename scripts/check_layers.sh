#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a higher layer.
#
# Layers, lowest first (a file may include its own layer and the ones below it):
#   base <- dos <- winlib <- vm <- archive <- scan <- dupes <- (listout, fileops, viewer)
#        <- shell <- startup
# listout, fileops and viewer form one layer and may include one another.
# The engine (vm, archive, scan, dupes) includes nothing of winlib either: it reaches the
# screen and the keyboard through base/report.h.
# A folder of src/ that is not in the list fails too: a new module must be given its place.
#
# $1: the source root (default: src/ of this repository).
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}"

declare -A rank=(
    [base]=0 [dos]=1 [winlib]=2 [vm]=3 [archive]=4 [scan]=5 [dupes]=6
    [listout]=7 [fileops]=7 [viewer]=7 [shell]=8 [startup]=9
)
declare -A engine=([vm]=1 [archive]=1 [scan]=1 [dupes]=1)

status=0
while IFS= read -r -d '' file; do
    rel="${file#"$root"/}"
    layer="${rel%%/*}"
    if [ -z "${rank[$layer]+x}" ]; then
        echo "check_layers: $rel: folder '$layer' has no place in the layer order" >&2
        status=1
        continue
    fi
    while IFS= read -r line; do
        number="${line%%:*}"
        target="${line#*#include \"}"
        target="${target%%/*}"
        [ "$target" = "$line" ] && continue
        if [ -z "${rank[$target]+x}" ]; then
            echo "check_layers: $rel:$number: includes from unknown folder '$target'" >&2
            status=1
        elif [ "${rank[$target]}" -gt "${rank[$layer]}" ]; then
            echo "check_layers: $rel:$number: $layer includes $target, a higher layer" >&2
            status=1
        elif [ "$target" = winlib ] && [ -n "${engine[$layer]+x}" ]; then
            echo "check_layers: $rel:$number: $layer (engine) includes winlib; the engine" \
                "reaches the screen through base/report.h" >&2
            status=1
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$file" |
             sed 's/#[[:space:]]*include[[:space:]]*"/#include "/' || true)
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [ "$status" -eq 0 ]; then echo "check_layers: no upward include"; fi
exit "$status"
