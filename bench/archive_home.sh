#!/usr/bin/env bash
# Alias mode with the installed archive laws on against the same run with them off, on a
# home folder with backups (corpus home: 3,410 files and 40 backups of some of its folders
# as .zip, .tar.gz and .7z) and on other trees (/usr by default). Prints one table.
#
#   bash bench/archive_home.sh [--dir DIR] [--rounds N] [--zep PROGRAM] [TREE...]
#
# --dir     where the corpus lives (default /tmp/zep-home; kept between runs)
# --rounds  runs of each kind; the best time counts (default 3)
# --zep     the ZEP program to measure (default the release build), e.g. an older build: its
#           own installed ZEP.SAV (default/ZEP.SAV beside it) holds the laws it ships
#
# Laws off: ZEPCFG an empty folder. Laws on: ZEPCFG a folder holding the build's default
# ZEP.SAV, and /a. Needs the release build, zip, tar and 7z.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
zep="$here/build/release/zep"
corpus="$here/build/release/bench/corpus"
dir=/tmp/zep-home
rounds=3
trees=()
while [ $# -gt 0 ]; do
    case "$1" in
        --dir) dir="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        --zep) zep="$(realpath "$2")"; shift 2 ;;
        /*) trees+=("$1"); shift ;;
        *) echo "unknown argument $1" >&2; exit 1 ;;
    esac
done
[ ${#trees[@]} -gt 0 ] || trees=(/usr)
sav="$(dirname "$zep")/default/ZEP.SAV"
for p in "$zep" "$corpus" "$sav"; do
    [ -e "$p" ] || { echo "missing $p: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
done

mkdir -p "$dir"
if [ ! -f "$dir/home/PACK.txt" ]; then
    rm -rf "$dir/home"
    "$corpus" home "$dir/home"
    while read -r kind archive folder; do
        case "$kind" in
            zip) (cd "$folder" && zip -qr "$archive" .) ;;
            tgz) tar czf "$archive" -C "$folder" . ;;
            7z) (cd "$folder" && 7z a -bd -bso0 -bsp0 "$archive" .) ;;
        esac
    done <"$dir/home/PACK.txt"
fi

rm -rf "$dir/out" "$dir/cfg-off" "$dir/cfg-on"
mkdir -p "$dir/out" "$dir/cfg-off" "$dir/cfg-on"

# Best wall time of the rounds, in seconds, and the files and groups of the last run.
run() {
    local cfg="$1" tree="$2" best="" t0 t1 ms
    shift 2
    for ((r = 0; r < rounds; r++)); do
        [ "$cfg" = "$dir/cfg-on" ] && cp "$sav" "$cfg/ZEP.SAV"
        [ "$cfg" = "$dir/cfg-off" ] && rm -f "$cfg/ZEP.SAV"
        t0=$(date +%s%N)
        (cd "$dir/out" && ZEPCFG="$cfg" "$zep" /m=alias "$@" "/lj=$dir/out/run.json" "$tree") \
            >/dev/null 2>&1 </dev/null
        t1=$(date +%s%N)
        ms=$(((t1 - t0) / 1000000))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    local counts
    counts=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d["file_count"], len(d["groups"]))' "$dir/out/run.json")
    echo "$best $counts"
}

printf '%-22s %10s %10s %8s %s\n' tree "off (s)" "on (s)" ratio "files/groups off, on"
for tree in "$dir/home" "${trees[@]}"; do
    read -r off off_files off_groups < <(run "$dir/cfg-off" "$tree")
    read -r on on_files on_groups < <(run "$dir/cfg-on" "$tree" /a)
    printf '%-22s %10.3f %10.3f %7.2fx %s\n' "$tree" "$(echo "$off / 1000" | bc -l)" \
        "$(echo "$on / 1000" | bc -l)" "$(echo "$on / $off" | bc -l)" \
        "$off_files/$off_groups, $on_files/$on_groups"
done
