#!/usr/bin/env bash
# The reset check: passes on the tree; on a copy it fails on a module reset its layer's
# reset does not reach, and on a fixture that skips a layer or calls them out of order.
# $1: the repository root.
set -uo pipefail
repo="$1"
check="$repo/scripts/check_resets.py"
fixture="$repo/tests/support/engine_fixture.cpp"
fail=0

python3 "$check" "$repo/src" "$fixture" || { echo "FAIL: the tree's resets"; fail=1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
expect_failure() {  # what the copy shows
    if python3 "$check" "$work/src" "$work/fixture.cpp" 2>/dev/null; then
        echo "FAIL: passed with $1"
        fail=1
    fi
    rm -rf "$work/src" "$work/fixture.cpp"
}
fresh_copy() {
    cp -r "$repo/src" "$work/src"
    cp "$fixture" "$work/fixture.cpp"
}

fresh_copy
printf 'void gadget_reset() {\n}\n' >>"$work/src/shell/help.cpp"
expect_failure "a shell reset that shell_layer_reset never calls"

fresh_copy
sed -i '/^    help_reset();$/d' "$work/src/shell/shell_layer.cpp"
expect_failure "help_reset dropped from shell_layer_reset"

fresh_copy
sed -i '/^    runner_reset();$/d' "$work/src/archive/archive_layer.cpp"
expect_failure "runner_reset dropped from archive_layer_reset"

fresh_copy
sed -i '/^    viewer_layer_reset();$/d' "$work/fixture.cpp"
expect_failure "a fixture without viewer_layer_reset"

fresh_copy
sed -i '/^    base_layer_reset();$/d; s/^    startup_layer_reset();$/    base_layer_reset();\n&/' \
    "$work/fixture.cpp"
expect_failure "a fixture that resets base before startup"

exit "$fail"
