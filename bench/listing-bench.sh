#!/usr/bin/env bash
# listing-bench.sh MAKER [QUILLON_ARGS...]: times a recursive listing of the disk
# MAKER builds (it prints "VHD<newline>RAW"): quillon ls --recursive --json on the
# VHD against fls -r -p on the raw disk, in the same run, alternating one run of
# each (warm cache) RUNS times; prints each median, their ratio and quillon's
# peak memory. QUILLON_ARGS pick the volume (default: --volume 0). A benchmark,
# not a test: it fails only when it cannot measure anything.
# QUILLON overrides the binary (default build/src/cli/quillon), RUNS the count (5).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quillon=${QUILLON:-$top/build/src/cli/quillon}
runs=${RUNS:-5}
maker=$1
shift
(($# > 0)) || set -- --volume 0

say() { printf '%s\n' "$*" >&2; }
[[ -x /usr/bin/time ]] || { say "listing-bench: needs /usr/bin/time (apt-get install time)"; exit 1; }
[[ -x $quillon ]] || { say "listing-bench: $quillon is not built"; exit 1; }
{ read -r vhd; read -r raw; } < <("$maker")

stats=$(mktemp)
trap 'rm -f "$stats" "$stats".*' EXIT

# timed NAME CMD...: one run of CMD, stdout discarded; appends "SECONDS MAX_RSS_KIB"
# to $stats.NAME. Fails with CMD's first error line if CMD fails.
timed() {
    local name=$1 status=0
    shift
    /usr/bin/time -v -o "$stats" "$@" >/dev/null 2>"$stats.err" || status=$?
    if ((status != 0)); then
        say "listing-bench: $1 failed: $(sed -n 1p "$stats.err")"
        return "$status"
    fi
    # Elapsed is h:mm:ss or m:ss.ss; RSS is in KiB.
    awk -F ': ' '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (j = 1; j <= n; j++) s = s * 60 + t[j] }
        /User time|System time/ { c += $2 }
        /Maximum resident set size/ { m = $2 }
        END { print s, m, c }' "$stats" >>"$stats.$name"
}

# median NAME [COLUMN]: the median of column COLUMN (1, wall seconds, by default;
# 3 is CPU seconds, user and system) over the runs of NAME.
median() { sort -n -k "${2:-1},${2:-1}" "$stats.$1" | awk -v c="${2:-1}" '{ l[NR] = $c } END { print l[int((NR + 1) / 2)] }'; }

# One untimed run of each reads both images into the page cache.
fls -r -p -o 2048 "$raw" >"$stats.fls-list" || { say "listing-bench: fls failed"; exit 1; }
"$quillon" ls "$vhd" "$@" --recursive --json >"$stats.q-list" || { say "listing-bench: quillon ls failed"; exit 1; }
# Both count every file and folder; fls adds its virtual entries ("V/V", the
# HFS+ special files, $OrphanFiles) and the removed entry it reads into each
# ext htree root ("-/d * 2(realloc): .../^").
printf 'entries: fls %d, quillon %d\n' "$(grep -c . "$stats.fls-list")" "$(($(wc -l <"$stats.q-list") - 2))"

for ((i = 0; i < runs; i++)); do
    timed fls fls -r -p -o 2048 "$raw" || exit 1
    timed quillon "$quillon" ls "$vhd" "$@" --recursive --json || exit 1
done
fls_s=$(median fls) fls_cpu=$(median fls 3) fls_kib=$(median fls 2)
q_s=$(median quillon) q_cpu=$(median quillon 3) q_kib=$(median quillon 2)
printf 'fls -r -p:                 %6.2f s wall, %5.2f s CPU, medians of %d  (peak RSS %d KiB)  wall runs: %s\n' \
    "$fls_s" "$fls_cpu" "$runs" "$fls_kib" "$(cut -d' ' -f1 "$stats.fls" | paste -sd' ')"
printf 'quillon ls --recursive:    %6.2f s wall, %5.2f s CPU, medians of %d  (peak RSS %d KiB)  wall runs: %s\n' \
    "$q_s" "$q_cpu" "$runs" "$q_kib" "$(cut -d' ' -f1 "$stats.quillon" | paste -sd' ')"
awk -v q="$q_s" -v f="$fls_s" -v qc="$q_cpu" -v fc="$fls_cpu" 'BEGIN {
    if (f > 0) printf "quillon / fls:             %6.2f wall, %5.2f CPU  (target 0.5 or less)\n", q / f, (fc > 0 ? qc / fc : 0)
}'
