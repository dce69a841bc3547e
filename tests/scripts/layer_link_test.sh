#!/usr/bin/env bash
# An upward call fails to link: a scan file that calls the shell, linked with the scan
# library and the layers beneath it (as the layer probes link), does not build, and the
# error names the call; the same file calling down into dos builds.
# $1: cmake, $2: the build directory.
set -uo pipefail
cmake="$1"
build="$2"
fail=0

if ! out="$("$cmake" --build "$build" --target zep_layer_call_down 2>&1)"; then
    echo "FAIL: a downward call does not link"
    echo "$out"
    fail=1
fi
if out="$("$cmake" --build "$build" --target zep_layer_call_up 2>&1)"; then
    echo "FAIL: a call from scan up into the shell linked"
    fail=1
elif ! grep -q "undefined reference to .messages_install()" <<<"$out"; then
    echo "FAIL: the upward call did not fail on its link"
    echo "$out"
    fail=1
fi
exit "$fail"
