#!/usr/bin/env bash
# Alias mode side by side with jdupes (and fdupes and rdfind when installed), on three corpora rebuilt from their seeds, with the
# groups of ZEP checked against a SHA-256 oracle. Prints one table of times and ratios.
#
#   bash bench/side_by_side.sh [--dir DIR] [--rounds N] [--zep PROGRAM] [--alone] [--modes]
#                              [--tiny [COUNT]]
#   bash bench/side_by_side.sh --trees [--cold] [--rounds N] [--zep PROGRAM] [TREE...]
#
# --dir     where the corpora live (default /tmp/zep-side; kept between runs)
# --rounds  runs of each program per corpus; the best time counts (default 5)
# --zep     the ZEP program to measure (default the release build), e.g. an older build
# --alone   ZEP's times only, no other program (two builds compared: run once with each --zep)
# --modes   only the modes table: on the mixed corpus, a find walk, ZEP in Name, Length and
#           Alias mode and jdupes, each as a time and as a ratio (Name and Length to the
#           walk, Alias to jdupes)
# --tiny    also the memory run: COUNT (default 2,000,000) tiny files on tmpfs (/dev/shm),
#           peak memory of ZEP in Name, Length and Alias mode
# --trees   ZEP as a user runs it (the folder as its argument, /lj= and /lw=, ZEPCFG an empty
#           folder) on trees no one here wrote (default /usr/share, /usr/lib) and on the
#           generated "scattered" corpus: Alias against jdupes, fdupes and rdfind, Name and
#           Length against a find walk (find -printf '%s %p\n'), peak memory of Alias
# --cold    with --trees: the page cache dropped before every run of every program (root)
# --lists   only the list figures: Length /lj= on each tree (default /usr): files listed,
#           files past a list limit, time and peak memory; then the duplicate window on a
#           list of 1,000,000 entries (engine_bench --child window): End, PgDn and Home
#
# Needs the release build (cmake --preset release && cmake --build --preset release) and
# jdupes (apt-get install jdupes) unless --alone; the benchmark alone needs it, ZEP does not.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
zep="$here/build/release/zep"
corpus="$here/build/release/bench/corpus"
dir=/tmp/zep-side
rounds=5
tiny=0
tiny_count=2000000
modes=0
alone=0
trees=0
cold=0
tree_args=()
lists=0
while [ $# -gt 0 ]; do
    case "$1" in
        --trees) trees=1; shift ;;
        --cold) cold=1; shift ;;
        --lists) lists=1; shift ;;
        /*) tree_args+=("$1"); shift ;;
        --dir) dir="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        --zep) zep="$(realpath "$2")"; shift 2 ;;
        --alone) alone=1; shift ;;
        --modes) modes=1; shift ;;
        --tiny)
            tiny=1; shift
            if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then tiny_count="$1"; shift; fi ;;
        *) echo "usage: $0 [--dir DIR] [--rounds N] [--zep PROGRAM] [--alone] [--modes]" \
                "[--tiny [COUNT]] | --trees [--cold] [TREE...]" >&2
           exit 1 ;;
    esac
done
for p in "$zep" "$corpus"; do
    [ -x "$p" ] || { echo "missing $p: build the release preset first" >&2; exit 1; }
done
if [ "$alone" = 0 ]; then
    command -v jdupes >/dev/null || { echo "jdupes is needed: apt-get install jdupes" >&2; exit 1; }
fi
mkdir -p "$dir/out"

if [ "$lists" = 1 ]; then
    cfg="$dir/out/cfg"; mkdir -p "$cfg"
    [ ${#tree_args[@]} -gt 0 ] || tree_args=(/usr)
    printf '%-12s %10s %10s %8s %12s\n' tree listed "past limit" "time s" "peak RSS MB"
    for t in "${tree_args[@]}"; do
        out=$( (cd "$dir/out" && ZEPCFG="$cfg" /usr/bin/time -f '%e %M' "$zep" /m=length \
            "/lj=$dir/out/lists.json" "$t" 2>&1 >/dev/null) | tail -1)
        counts=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1]));
print(d['file_count'], d['left_out']['past_list_limit'])" "$dir/out/lists.json")
        printf '%-12s %10s %10s %8s %12s\n' "$t" ${counts} "${out% *}" \
            "$(awk -v k="${out#* }" 'BEGIN{printf "%.1f", k/1024}')"
    done
    window="$dir/window"
    if [ ! -e "$window.done" ]; then
        rm -rf "$window"; mkdir -p "$window/c"
        "$corpus" mixed "$window/c" >/dev/null 2>&1 || true
        touch "$window.done"
    fi
    (cd "$window" && "$here/build/release/bench/engine_bench" --child window "$window")
    exit 0
fi

# Builds a corpus once (a marker records that it is complete).
build() {
    local kind="$1" root="$dir/$1"
    if [ ! -e "$dir/$kind.done" ]; then
        rm -rf "$root"
        "$corpus" "$kind" "$root"
        touch "$dir/$kind.done"
    fi
}

# Seconds of the best of $rounds runs of a command.
best_time() {
    local best="" t TIMEFORMAT=%R
    for _ in $(seq "$rounds"); do
        t=$( { time "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -1)
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$t; fi
    done
    echo "$best"
}

run_zep() {  # corpus root, mode, list file name
    (cd "$1" && ZEPDRIVES="C=$1;D=$dir/out" "$zep" /w=d "/m=$2" "/lw=D:\\$3")
}

# Groups as sorted lines of sorted relative paths, one group per line.
oracle_groups() {
    (cd "$1" && find . -type f -print0 | xargs -0 sha256sum) |
        awk '{h=$1; p=substr($0, 67); sub(/^\.\//, "", p); n[h]++; g[h]=g[h] " " p}
             END{for (h in n) if (n[h] > 1) print g[h]}' |
        while read -r line; do tr ' ' '\n' <<<"$line" | sort | tr '\n' ' '; echo; done | sort
}

zep_groups() {
    awk 'BEGIN{body=0}
         /^-----/{body=1; next}
         body && /^$/ {if (g != "") print g; g=""; next}
         body {name=substr($0, 1, 12); sub(/ +$/, "", name); path=$NF;
               sub(/^[A-Z]:\\/, "", path); gsub(/\\/, "/", path); g=g " " path name}
         END{if (g != "") print g}' "$1" |
        while read -r line; do tr ' ' '\n' <<<"$line" | sort | tr '\n' ' '; echo; done | sort
}

# The other peers a user might pick, when installed: each a column of its own.
peers=()
if [ "$alone" = 0 ]; then
    peers=(jdupes)
    command -v fdupes >/dev/null && peers+=(fdupes)
    command -v rdfind >/dev/null && peers+=(rdfind)
fi
run_peer() {  # peer, corpus root
    case "$1" in
        jdupes) jdupes -r -q "$2" ;;
        fdupes) fdupes -r -q "$2" ;;
        rdfind) rdfind -makeresultsfile false -dryrun true "$2" ;;
    esac
}

ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}'; }

if [ "$trees" = 1 ]; then
    build scattered
    [ ${#tree_args[@]} -gt 0 ] || tree_args=(/usr/share /usr/lib)
    tree_args+=("$dir/scattered")
    cfg="$dir/cfg"  # an 8.3 name: a ZEPCFG naming a long folder name is not found
    rm -rf "$cfg" && mkdir -p "$cfg"
    limit=900  # seconds a run may take; a slower one shows as ">limit"
    drop() {
        if [ "$cold" = 1 ]; then sync; echo 3 >/proc/sys/vm/drop_caches; fi
    }
    # Seconds of the best of $rounds runs (each after drop), ">limit" when one is cut.
    timed() {
        local best="" t TIMEFORMAT=%R
        for _ in $(seq "$rounds"); do
            drop
            t=$( { time "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -1) || true
            if awk -v a="$t" -v l="$limit" 'BEGIN{exit !(a >= l - 0.5)}'; then echo ">$limit"; return; fi
            if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$t; fi
        done
        echo "$best"
    }
    zep_json() {
        (cd "$dir/out" && ZEPCFG="$cfg" timeout "$limit" "$zep" "/m=$1" "/lj=$dir/out/trees.json" "$2")
    }
    zep_list() { (cd "$dir/out" && ZEPCFG="$cfg" timeout "$limit" "$zep" "/m=$1" /lw=TREES.TXT "$2"); }
    walk() { timeout "$limit" find "$1" -printf '%s %p\n'; }
    tree_peer() {  # peer, tree
        case "$1" in
            jdupes) timeout "$limit" jdupes -r -q "$2" ;;
            fdupes) timeout "$limit" fdupes -r -q "$2" ;;
            rdfind) timeout "$limit" rdfind -makeresultsfile false -dryrun true "$2" ;;
        esac
    }
    ratio() {
        case "$1$2" in *">"* | *"-"*) echo "-" ;; *) ratio_of "$1" "$2" ;; esac
    }
    echo "cache: $([ "$cold" = 1 ] && echo cold || echo warm), best of $rounds"
    printf '%-22s %7s | %7s %7s %7s' tree files "A /lj" "A /lw" jdupes
    for p in "${peers[@]:1}"; do printf ' %7s' "$p"; done
    printf ' %6s %6s' "A/jd" "Alw/jd"
    for p in "${peers[@]:1}"; do printf ' %7s' "A/${p:0:5}"; done
    printf ' | %6s %7s %7s %7s %6s %6s %6s | %7s\n' find "N /lj" "L /lj" "L /lw" N/find L/find Llw/fi "A MiB"
    for root in "${tree_args[@]}"; do
        files=$(find "$root" -type f | wc -l)
        [ "$cold" = 1 ] || { zep_json alias "$root" >/dev/null 2>&1; jdupes -r -q "$root" >/dev/null 2>&1 || true; }
        ta=$(timed zep_json alias "$root")
        tl=$(timed zep_list alias "$root")
        declare -A tp=([jdupes]=-)  # "-" when only ZEP runs (--alone)
        for p in "${peers[@]}"; do tp[$p]=$(timed tree_peer "$p" "$root"); done
        tw=$(timed walk "$root")
        tn=$(timed zep_json name "$root")
        tlen=$(timed zep_json length "$root")
        tlenw=$(timed zep_list length "$root")
        drop
        mem=$( (cd "$dir/out" && ZEPCFG="$cfg" /usr/bin/time -f %M "$zep" /m=alias \
            "/lj=$dir/out/trees.json" "$root" 2>&1 >/dev/null) | tail -1)
        printf '%-22s %7s | %7s %7s %7s' "$root" "$files" "$ta" "$tl" "${tp[jdupes]}"
        for p in "${peers[@]:1}"; do printf ' %7s' "${tp[$p]}"; done
        printf ' %6s %6s' "$(ratio "$ta" "${tp[jdupes]}")" "$(ratio "$tl" "${tp[jdupes]}")"
        for p in "${peers[@]:1}"; do printf ' %7s' "$(ratio "$ta" "${tp[$p]}")"; done
        printf ' | %6s %7s %7s %7s %6s %6s %6s | %7s\n' "$tw" "$tn" "$tlen" "$tlenw" \
            "$(ratio "$tn" "$tw")" "$(ratio "$tlen" "$tw")" "$(ratio "$tlenw" "$tw")" \
            "$(awk -v k="$mem" 'BEGIN{printf "%.1f", k / 1024}')"
        unset tp
    done
    exit 0
fi

if [ "$modes" = 1 ]; then
    build mixed
    root="$dir/mixed"
    walk() { find "$root" -printf '%s %p\n'; }
    walk >/dev/null
    run_zep "$root" name MODES.TXT >/dev/null
    [ "$alone" = 1 ] || jdupes -r -q "$root" >/dev/null
    t_walk=$(best_time walk)
    t_name=$(best_time run_zep "$root" name MODES.TXT)
    t_length=$(best_time run_zep "$root" length MODES.TXT)
    t_alias=$(best_time run_zep "$root" alias MODES.TXT)
    printf '%-12s %8s %8s\n' run "time s" ratio
    printf '%-12s %8s %8s\n' "find walk" "$t_walk" "1.00"
    printf '%-12s %8s %8s\n' "ZEP Name" "$t_name" "$(ratio_of "$t_name" "$t_walk")"
    printf '%-12s %8s %8s\n' "ZEP Length" "$t_length" "$(ratio_of "$t_length" "$t_walk")"
    if [ "$alone" = 1 ]; then  # to the walk, as no other program runs
        printf '%-12s %8s %8s\n' "ZEP Alias" "$t_alias" "$(ratio_of "$t_alias" "$t_walk")"
    else
        t_jd=$(best_time jdupes -r -q "$root")
        printf '%-12s %8s %8s\n' "ZEP Alias" "$t_alias" "$(ratio_of "$t_alias" "$t_jd")"
        printf '%-12s %8s %8s\n' "jdupes" "$t_jd" "1.00"
    fi
    exit 0
fi

header=$(printf '%-8s %8s %7s %9s' corpus files groups "ZEP s")
for p in "${peers[@]}"; do header+=$(printf ' %9s %9s' "$p s" "ZEP/$p"); done
echo "$header  check"
for kind in mixed same big; do
    build "$kind"
    root="$dir/$kind"
    files=$(find "$root" -type f | wc -l)
    # Warm the cache, then time each program in turn.
    run_zep "$root" alias "$kind.txt" >/dev/null
    for p in "${peers[@]}"; do run_peer "$p" "$root" >/dev/null 2>&1; done
    t_zep=$(best_time run_zep "$root" alias "$kind.txt")
    if diff <(oracle_groups "$root") <(zep_groups "$dir/out/${kind^^}.TXT") >/dev/null; then
        check="groups match SHA-256"
    else
        check="GROUPS DIFFER"
    fi
    groups=$(zep_groups "$dir/out/${kind^^}.TXT" | wc -l)
    line=$(printf '%-8s %8s %7s %9s' "$kind" "$files" "$groups" "$t_zep")
    for p in "${peers[@]}"; do
        t=$(best_time run_peer "$p" "$root")
        ratio=$(ratio_of "$t_zep" "$t")
        line+=$(printf ' %9s %9s' "$t" "$ratio")
    done
    echo "$line  $check"
done

if [ "$tiny" = 1 ]; then
    root=/dev/shm/zep-tiny
    if [ ! -e "$root.done" ] || [ "$(cat "$root.done")" != "$tiny_count" ]; then
        rm -rf "$root"
        "$corpus" tiny "$root" "$tiny_count"
        echo "$tiny_count" >"$root.done"
    fi
    echo
    printf '%-8s %8s %8s %12s\n' mode files "time s" "peak RSS MB"
    for mode in name length alias; do
        (cd "$root" && ZEPDRIVES="C=$root;D=$dir/out" /usr/bin/time -o "$dir/time.txt" \
            -f "%e %M" "$zep" /w=d "/m=$mode" "/lw=D:\\TINY.TXT" >/dev/null 2>&1)
        out=$(tail -1 "$dir/time.txt")
        printf '%-8s %8s %8s %12s\n' "$mode" "$tiny_count" "${out% *}" \
            "$(awk -v k="${out#* }" 'BEGIN{printf "%.1f", k / 1024}')"
    done
fi
