#!/usr/bin/env bash
# Times signature carving of a 1 GiB volume (see make-carve-1g.sh): quillon carve
# with its default catalogue against foremost set to the same types (jpg, gif, png,
# bmp, pdf, zip, wav, avi), on the same bytes, in the same run; best of 3 each with
# a warm cache, every tool writing what it finds. Prints the times, the ratios and
# the files each found per type beside what the volume holds. A benchmark, not a
# test: it fails only when it cannot measure anything.
# QUILLON overrides the binary (default build/src/cli/quillon).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quillon=${QUILLON:-$top/build/src/cli/quillon}
readonly RUNS=3 TYPES=jpg,gif,png,bmp,pdf,zip,wav,avi

command -v foremost >/dev/null || { echo "run-carve-bench: needs foremost (apt-get install foremost)" >&2; exit 1; }
[[ -x $quillon ]] || { echo "run-carve-bench: $quillon is not built" >&2; exit 1; }
{ read -r raw; read -r vol; read -r manifest; } < <("$top/bench/make-carve-1g.sh")
out=$(mktemp -d "${BENCH_DIR:-/tmp/quillon-bench}/carve-out.XXXXXX")
trap 'rm -rf "$out"' EXIT

# best CMD...: the fastest of RUNS runs of CMD in seconds, its output folder
# $out/run emptied before each; returns CMD's status if it fails.
best() {
    local fastest='' i start end status
    for ((i = 0; i < RUNS; i++)); do
        rm -rf "$out/run"
        start=$(date +%s.%N)
        status=0
        "$@" >/dev/null 2>"$out/err" || status=$?
        end=$(date +%s.%N)
        ((status == 0)) || { sed -n 1p "$out/err" >&2; return "$status"; }
        fastest=$(awk -v a="$start" -v b="$end" -v f="$fastest" 'BEGIN { t = b - a; print (f == "" || t < f) ? t : f }')
    done
    echo "$fastest"
}

# counts: "EXTENSION COUNT" a line for what the last run wrote into $out/run.
quillon_counts() { find "$out/run" -type f -name '* .*' | sed 's/.* \.//' | sort | uniq -c | awk '{ print $2, $1 }'; }
foremost_counts() { awk -F ':= ' '/:= / { print $1, $2 }' "$out/run/audit.txt" | sort; }

cat "$raw" "$vol" >/dev/null  # both into the page cache
printf 'volume: %d MiB, %s\n' $(($(stat -c %s "$vol") / 1048576)) "$(tr '\n' ' ' <"$manifest")"

q_list=$(best "$quillon" carve "$raw" --volume 0 --list-only)
q=$(best "$quillon" carve "$raw" --volume 0 --out "$out/run")
quillon_counts >"$out/quillon.counts"
f=$(best foremost -Q -t "$TYPES" -i "$vol" -o "$out/run")
foremost_counts >"$out/foremost.counts"
fq=$(best foremost -Q -q -t "$TYPES" -i "$vol" -o "$out/run")
foremost_counts >"$out/foremost-q.counts"

printf 'quillon carve --list-only:     %7.2f s\n' "$q_list"
printf 'quillon carve --out:           %7.2f s\n' "$q"
printf 'foremost:                      %7.2f s\n' "$f"
printf 'foremost -q (sector starts):   %7.2f s\n' "$fq"
awk -v q="$q" -v f="$f" -v fq="$fq" 'BEGIN {
    printf "quillon / foremost:            %7.3f\n", q / f
    printf "quillon / foremost -q:         %7.3f\n", q / fq
}'
printf '\n%-6s %8s %8s %9s %12s\n' TYPE ON-DISK QUILLON FOREMOST 'FOREMOST -q'
join -a1 -e0 -o 0,1.2,2.2 "$manifest" "$out/quillon.counts" |
    join -a1 -e0 -o 0,1.2,1.3,2.2 - "$out/foremost.counts" |
    join -a1 -e0 -o 0,1.2,1.3,1.4,2.2 - "$out/foremost-q.counts" |
    awk '{ printf "%-6s %8d %8d %9d %12d\n", $1, $2, $3, $4, $5 }'
