#!/usr/bin/env bash
# Installs what ZEP needs to build and test, on Debian. Sourced by run.sh and test.sh.
# $1: "run" (build prerequisites) or "test" (also the programs the tests start).
set -euo pipefail
zep_need=(cmake make g++ pkg-config libncurses-dev libxxhash-dev libarchive-dev)
if [ "${1:-run}" = test ]; then
    zep_need+=(libgtest-dev libtsan2 tmux zip unzip p7zip-full tar diffutils python3 clang-format
               clang-tidy dpkg-dev xfsprogs)
fi
zep_missing=()
for p in "${zep_need[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || zep_missing+=("$p")
done
if [ ${#zep_missing[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${zep_missing[@]}"
    else
        echo "ZEP needs these packages. Run, then try again:" >&2
        echo "  sudo apt-get install -y ${zep_missing[*]}" >&2
        exit 1
    fi
fi
