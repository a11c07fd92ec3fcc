#!/usr/bin/env bash
# Times a recursive listing of the 100,000-file exFAT volume (see
# make-exfat-100k.sh): quillon against fls in the same run, best of 3 each with
# a warm cache, and quillon's peak memory per directory entry. A benchmark, not
# a test: it prints numbers and fails only when it cannot measure anything.
# QUILLON overrides the binary (default build/src/cli/quillon).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quillon=${QUILLON:-$top/build/src/cli/quillon}
readonly RUNS=3

[[ -x /usr/bin/time ]] || { echo "run-exfat-bench: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
{ read -r vhd; read -r raw; } < <("$top/bench/make-exfat-100k.sh")

stats=$(mktemp)
trap 'rm -f "$stats" "$stats.err"' EXIT

# measure CMD...: runs CMD RUNS times with stdout discarded and prints
# "BEST_SECONDS MAX_RSS_KIB" of the fastest run; returns CMD's status if it fails.
measure() {
    local best='' rss='' i secs kib status
    for ((i = 0; i < RUNS; i++)); do
        status=0
        /usr/bin/time -v -o "$stats" "$@" >/dev/null 2>"$stats.err" || status=$?
        if ((status != 0)); then
            sed -n 1p "$stats.err" >&2
            return "$status"
        fi
        # Elapsed is h:mm:ss or m:ss.ss; RSS is in KiB.
        read -r secs kib < <(awk -F ': ' '
            /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (j = 1; j <= n; j++) s = s * 60 + t[j] }
            /Maximum resident set size/ { m = $2 }
            END { print s, m }' "$stats")
        if [[ -z $best ]] || awk -v a="$secs" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$secs rss=$kib
        fi
    done
    echo "$best $rss"
}

# One untimed listing reads both images into the page cache and counts the
# entries: files, folders, and the label, bitmap and up-case table entries,
# without TSK's virtual ones.
entries=$(fls -r -p -o 2048 "$raw" | grep -cv '^[vV]/[vV] ') || { echo "run-exfat-bench: fls failed" >&2; exit 1; }
cat "$vhd" >/dev/null

result=$(measure fls -r -p -o 2048 "$raw") || { echo "run-exfat-bench: fls failed" >&2; exit 1; }
read -r fls_s fls_kib <<<"$result"
printf 'fls -r -p:                 %6.2f s  (peak RSS %d KiB)\n' "$fls_s" "$fls_kib"

if [[ ! -x $quillon ]]; then
    echo "quillon ls: skipped, $quillon is not built"
elif result=$(measure "$quillon" ls "$vhd" --volume 0 --recursive --json); then
    read -r q_s q_kib <<<"$result"
    printf 'quillon ls --recursive:    %6.2f s  (peak RSS %d KiB)\n' "$q_s" "$q_kib"
    awk -v q="$q_s" -v f="$fls_s" -v kib="$q_kib" -v n="$entries" 'BEGIN {
        if (f > 0) printf "quillon / fls:             %6.2f\n", q / f
        printf "quillon RSS per entry:     %6.0f bytes (%d directory entries)\n", kib * 1024 / n, n
    }'
else
    echo "quillon ls: skipped, the command failed (no exFAT support yet?)"
fi
