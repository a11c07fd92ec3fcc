#!/usr/bin/env bash
# Times `quillon recover` of the same 200 MiB file stored plainly and stored
# NTFS-compressed (see make-ntfs-compressed.sh), best of 3 each with the page
# cache warm, and prints the ratio compressed / plain. Fails, saying why, when
# a recovery fails or gives bytes other than the file's. QUILLON overrides the
# binary (default build/src/cli/quillon).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quillon=${QUILLON:-$top/build/src/cli/quillon}
readonly RUNS=3

say() { printf '%s\n' "$*" >&2; }
die() { say "run-ntfs-compressed-bench: $*"; exit 1; }

[[ -x $quillon ]] || die "$quillon is not built"
{ read -r vhd; read -r plain; read -r compressed; } < <("$top/bench/make-ntfs-compressed.sh")
want=$(cat "${vhd%.vhd}.sha256")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Warm the page cache, so both sides read the image from memory.
cat "$vhd" >/dev/null

# best NAME PATH: recovers PATH into $tmp/NAME RUNS times and prints the
# fastest wall time in seconds. The output folder is emptied before each run,
# outside the timing.
best() {
    local name=$1 path=$2 i t0 t1 secs best='' status
    for ((i = 0; i < RUNS; i++)); do
        rm -rf "${tmp:?}/$name"
        status=0
        t0=$EPOCHREALTIME
        "$quillon" recover "$vhd" --volume 0 --out "$tmp/$name" "$path" >"$tmp/$name.log" 2>&1 || status=$?
        t1=$EPOCHREALTIME
        if ((status != 0)); then
            say "FAIL: quillon recover $path exited with status $status (run $((i + 1))):"
            sed 's/^/    /' "$tmp/$name.log" | head -n 20 >&2
            return 1
        fi
        secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
        if [[ -z $best ]] || awk -v a="$secs" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$secs; fi
    done
    echo "$best"
}

# hash_of NAME PATH: SHA-256 of the file that recovering PATH left in $tmp/NAME.
hash_of() {
    local file=$tmp/$1/${2##*/}
    [[ -f $file ]] || { say "FAIL: quillon recover $2 wrote no ${2##*/} into its output folder"; return 1; }
    sha256sum <"$file" | cut -c1-64
}

failed=0 plain_s='' compressed_s='' plain_hash='' got=''
plain_s=$(best plain "$plain") || failed=1
compressed_s=$(best compressed "$compressed") || failed=1

# The last run's output of each side: the same bytes as each other and as the file.
if [[ -n $plain_s ]] && plain_hash=$(hash_of plain "$plain"); then
    [[ $plain_hash == "$want" ]] || { say "FAIL: $plain recovered with SHA-256 $plain_hash, the file's is $want"; failed=1; }
else
    failed=1
fi
if [[ -n $compressed_s ]] && got=$(hash_of compressed "$compressed"); then
    [[ $got == "$want" ]] || { say "FAIL: $compressed recovered with SHA-256 $got, the file's is $want"; failed=1; }
    [[ -z $plain_hash || $got == "$plain_hash" ]] || { say "FAIL: the two recovered files differ"; failed=1; }
else
    failed=1
fi

[[ -z $plain_s ]] || printf 'recover %-22s %8.3f s\n' "$plain:" "$plain_s"
[[ -z $compressed_s ]] || printf 'recover %-22s %8.3f s\n' "$compressed:" "$compressed_s"
if ((failed != 0)); then
    echo "compressed / plain:                 -  (a recovery failed or gave the wrong bytes)"
    exit 1
fi
awk -v c="$compressed_s" -v p="$plain_s" 'BEGIN { if (p > 0) printf "compressed / plain:            %8.2f\n", c / p }'
echo "both recovered files match the source (SHA-256 $want)"
