#!/usr/bin/env bash
# run-recover-bench.sh MAKER [QUILLON_ARGS...]: times recovering every file of the
# disk MAKER builds (it prints "VHD<newline>RAW"): quillon recover --all on the VHD
# against tsk_recover -e on the raw disk's volume at sector 2048, in the same run,
# alternating, best of 3 each with a warm cache, each into an emptied folder; prints
# both times, their ratio and how many files each wrote. QUILLON_ARGS pick the
# volume (default: --volume 0). A benchmark, not a test: it fails only when it
# cannot measure anything. QUILLON overrides the binary (default build/src/cli/quillon).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quillon=${QUILLON:-$top/build/src/cli/quillon}
readonly RUNS=3
maker=$1
shift
(($# > 0)) || set -- --volume 0

say() { printf '%s\n' "$*" >&2; }
command -v tsk_recover >/dev/null || { say "run-recover-bench: needs tsk_recover (sleuthkit)"; exit 1; }
[[ -x $quillon ]] || { say "run-recover-bench: $quillon is not built"; exit 1; }
{ read -r vhd; read -r raw; } < <("$maker")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seconds CMD...: the wall time of one run of CMD into an emptied $work/out.
seconds() {
    rm -rf "$work/out" && mkdir "$work/out" && sync
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/err" || { say "run-recover-bench: $1 failed: $(sed -n 1p "$work/err")"; return 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
smaller() { if [[ -z $1 ]] || (($(echo "$2 < $1" | bc))); then echo "$2"; else echo "$1"; fi; }

cat "$vhd" "$raw" >/dev/null
ours='' theirs=''
for ((i = 0; i < RUNS; i++)); do
    ours=$(smaller "$ours" "$(seconds "$quillon" recover "$vhd" "$@" --all --out "$work/out")")
    files_ours=$(find "$work/out" -type f | wc -l)
    theirs=$(smaller "$theirs" "$(seconds tsk_recover -e -o 2048 "$raw" "$work/out")")
    files_theirs=$(find "$work/out" -type f | wc -l)
done
printf 'quillon recover --all %.2f s (%d files), tsk_recover -e %.2f s (%d files), ratio %.2f\n' \
    "$ours" "$files_ours" "$theirs" "$files_theirs" "$(echo "$ours / $theirs" | bc -l)"
