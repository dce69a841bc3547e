#!/usr/bin/env bash
# cpack -G DEB in a build tree: the .deb holds exactly the files cmake --install puts under
# a prefix (as /usr), depends on the runtime libraries and suggests the archive programs.
# $1: a configured and built build directory.
set -euo pipefail
build="$1"
work="$(mktemp -d /tmp/zep-deb-XXXXXX)"
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb="$(ls "$work"/pkg/*.deb)"
cmake --install "$build" --prefix "$work/usr" >/dev/null

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort >"$work/deb.txt"
(cd "$work" && find usr -type f | sort) >"$work/install.txt"
if ! diff -u "$work/install.txt" "$work/deb.txt"; then
    echo "FAIL: the .deb and cmake --install differ"
    exit 1
fi
grep -qx 'usr/share/zep/ZEP.SAV' "$work/deb.txt" || { echo "FAIL: no default ZEP.SAV"; exit 1; }

depends="$(dpkg-deb -f "$deb" Depends)"
suggests="$(dpkg-deb -f "$deb" Suggests)"
for lib in libncursesw6 libxxhash0 libarchive13 libc6; do
    [[ "$depends" == *"$lib"* ]] || { echo "FAIL: Depends lacks $lib: $depends"; exit 1; }
done
for program in unzip p7zip-full tar; do
    [[ "$suggests" == *"$program"* ]] || { echo "FAIL: Suggests lacks $program: $suggests"; exit 1; }
done
echo "deb package: $(wc -l <"$work/deb.txt") files, as cmake --install"
