#!/bin/bash
# Builds the fuzzers (clang, libFuzzer, ASan and UBSan, in their own build folder) and
# runs each on its seeds for a fixed time. A crash, a sanitizer report, an input that
# runs past 10 s or an allocation past the memory limits fails the run; the input is
# kept and printed (xz, then base64) so it can be saved as a regression:
#   base64 -d | xz -dc > INPUT   then   xz -9e -c INPUT > tests/fuzz/regressions/TARGET/NAME.xz
#
# usage: tests/fuzz/run-fuzz.sh [--seconds N] [--runs N] [--seed N] [--jobs N] [--keep-going] [--build DIR]
#                                [--out DIR] [TARGET...]
#   --seconds N  how long each target runs (default 30)
#   --runs N     stop a target after N inputs too, whichever comes first
#   --seed N     libFuzzer's random seed (default: a new one each run). With a seed and
#                a run count a target tries the same inputs on every machine, so a run
#                that passed here passes on a faster one too. Addresses would make each
#                run a different one (the values the code compared include them, and a
#                few branches follow them), so a seeded run mutates without compared
#                values and, where the machine allows it, without address randomisation
#                (nor rereads its corpus folder on a timer).
#   --keep-going a campaign: a target goes on after a failure and keeps every input
#                that failed (libFuzzer's fork mode)
#   --jobs N     how many run at once (default: the number of cores)
#   --build DIR  the fuzz build folder (default build-fuzz)
#   --out DIR    where the grown corpora, logs and failing inputs go (default DIR/runs)
# With no TARGET, every target is run. Prints a line per target: runs, runs a
# second, edges covered, corpus size.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=30
jobs=$(nproc)
keep_going=""
fixed_addresses=""
limits=""
build=$root/build-fuzz
out=""
while (($#)); do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --runs) limits="$limits -runs=$2"; shift 2 ;;
        --seed) limits="$limits -seed=$2 -use_cmp=0 -reload=0" fixed_addresses=1; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --keep-going) keep_going="-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1"; shift ;;
        --build) build=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        -*) echo "run-fuzz: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
out=${out:-$build/runs}
# A container may forbid turning address randomisation off; the run goes on with it.
same_addresses=""
[[ -n $fixed_addresses ]] && setarch "$(uname -m)" -R true 2>/dev/null && same_addresses="setarch $(uname -m) -R"
mapfile -t all < <(sed -n '/^set(QUILLON_FUZZ_TARGETS/,/)/p' "$root/tests/fuzz/CMakeLists.txt" |
    sed -e 's/set(QUILLON_FUZZ_TARGETS//' -e 's/)//' | tr ' ' '\n' | sed '/^$/d')
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

started=$(date +%s)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_FUZZ=ON \
    -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF -DQUILLON_WIZARD=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target quillon_fuzzers >/dev/null
built=$(date +%s)
echo "fuzzers built in $((built - started)) s${fixed_addresses:+, addresses ${same_addresses:+not }randomised}"

rm -rf "$out"
mkdir -p "$out"

# fuzz TARGET: one fuzzer on a scratch copy of its seeds and regressions.
fuzz() {
    local target=$1 corpus=$out/$1/corpus seeds=$out/$1/seeds packed
    mkdir -p "$corpus" "$seeds" "$out/$1/failed"
    # An Advanced search starts from its engine's seeds.
    for packed in "$root/tests/fuzz/corpus/${target#advanced-}"/*.xz "$root/tests/fuzz/regressions/$target"/*.xz; do
        [[ -f $packed ]] && xz -dc "$packed" >"$seeds/$(basename "$(dirname "$(dirname "$packed")")")-$(basename "$packed" .xz)"
    done
    # The seeds are named in sorted order rather than read from a folder, whose order
    # differs between file systems, so that a seeded run is the same everywhere. The
    # fork mode of a campaign takes them as a folder.
    local from=(-seed_inputs="$(find "$seeds" -type f | LC_ALL=C sort | paste -sd,)")
    [[ -n $keep_going ]] && from=("$seeds")
    # One dictionary per format: the Advanced searches share their engine's.
    local format=${target#advanced-} dict=()
    case $format in fat12 | fat16 | fat32 | exfat) format=fat ;; esac
    [[ -f $root/tests/fuzz/dict/$format.dict ]] && dict=(-dict="$root/tests/fuzz/dict/$format.dict")
    # No leak checks, not even at exit: the walks keep nothing past an input, and
    # libewf keeps the chunks it failed to read (a library matter) until the process ends.
    # shellcheck disable=SC2086 # the fork-mode flags and limits are separate words
    if ASAN_OPTIONS=detect_leaks=0 $same_addresses "$build/tests/fuzz/fuzz-$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -malloc_limit_mb=512 -detect_leaks=0 -print_final_stats=1 $keep_going $limits \
        -artifact_prefix="$out/$1/failed/" "$corpus" "${from[@]}" >"$out/$1/log" 2>&1 && [[ -z $(ls "$out/$1/failed") ]]; then
        echo pass >"$out/$1/result"
    else
        echo FAIL >"$out/$1/result"
    fi
}
export -f fuzz
export root out build seconds keep_going limits same_addresses

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz "$1"' _ {}

status=0
printf '%-16s %-6s %10s %8s %7s %7s\n' target result runs "runs/s" edges corpus
for target in "${targets[@]}"; do
    log=$out/$target/log
    # The final statistics, or in fork mode the last progress line.
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    [[ -n $runs ]] || runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
    [[ -n $rate ]] || rate=$(grep -o 'exec/s:\? [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')
    edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    size=$(ls "$out/$target/corpus" "$out/$target/seeds" | grep -vc -e '^$' -e ':$')
    result=$(cat "$out/$target/result")
    printf '%-16s %-6s %10s %8s %7s %7s\n' "$target" "$result" "${runs:--}" "${rate:--}" "${edges:--}" "$size"
done
for target in "${targets[@]}"; do
    [[ $(cat "$out/$target/result") == pass ]] && continue
    status=1
    echo
    echo "== $target failed; the end of its log:"
    grep -v -e '^#[0-9]' -e '^INFO:' "$out/$target/log" | tail -n 60
    for input in "$out/$target/failed"/*; do
        [[ -f $input ]] || continue
        echo "-- the input $(basename "$input") ($(stat -c %s "$input") bytes), xz then base64:"
        xz -9e -c "$input" | base64
    done
done
echo "fuzzing took $(($(date +%s) - built)) s"
exit $status
