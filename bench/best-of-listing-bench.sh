#!/usr/bin/env bash
# best-of-listing-bench.sh NAME MAKER COUNT: times a recursive listing of the disk
# MAKER builds (it prints "VHD<newline>RAW"): quillon ls --recursive --json on the
# VHD against fls -r -p on the raw disk, in the same run, best of 3 each with a
# warm cache, and quillon's peak memory per record (COUNT records: the MFT records
# fsstat counts) or per directory entry (COUNT entries: what fls lists but its
# virtual entries). NAME prefixes the error messages. A benchmark, not a test: it
# prints numbers and fails only when it cannot measure anything.
# QUILLON overrides the binary (default build/src/cli/quillon).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quillon=${QUILLON:-$top/build/src/cli/quillon}
readonly RUNS=3
name=$1 maker=$2 count=$3

[[ -x /usr/bin/time ]] || { echo "$name: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
{ read -r vhd; read -r raw; } < <("$maker")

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

case $count in
    # The last address fsstat reports is TSK's virtual orphan folder, so it equals
    # the number of records in $MFT: files, folders and system records.
    records)
        n=$(fsstat -o 2048 "$raw" | awk '/^Range:/ { print $4; exit }')
        per='record:   ' unit='MFT records'
        cat "$raw" >/dev/null
        ;;
    # One untimed listing reads the raw image into the page cache and counts the
    # entries, without TSK's virtual ones.
    entries)
        n=$(fls -r -p -o 2048 "$raw" | grep -cv '^[vV]/[vV] ') || { echo "$name: fls failed" >&2; exit 1; }
        per='entry:    ' unit='directory entries'
        ;;
    *) echo "$name: COUNT is records or entries, not $count" >&2; exit 1 ;;
esac
cat "$vhd" >/dev/null

result=$(measure fls -r -p -o 2048 "$raw") || { echo "$name: fls failed" >&2; exit 1; }
read -r fls_s fls_kib <<<"$result"
printf 'fls -r -p:                 %6.2f s  (peak RSS %d KiB)\n' "$fls_s" "$fls_kib"

if [[ ! -x $quillon ]]; then
    echo "quillon ls: skipped, $quillon is not built"
elif result=$(measure "$quillon" ls "$vhd" --volume 0 --recursive --json); then
    read -r q_s q_kib <<<"$result"
    printf 'quillon ls --recursive:    %6.2f s  (peak RSS %d KiB)\n' "$q_s" "$q_kib"
    awk -v q="$q_s" -v f="$fls_s" -v kib="$q_kib" -v n="$n" -v per="$per" -v unit="$unit" 'BEGIN {
        if (f > 0) printf "quillon / fls:             %6.2f\n", q / f
        printf "quillon RSS per %s %6.0f bytes (%d %s)\n", per, kib * 1024 / n, n, unit
    }'
else
    echo "quillon ls: skipped, the command failed"
fi
