#!/bin/sh
# Times `quillon export` against `qemu-img convert -O raw` on the 3 GiB mixed disk of
# run-reader-bench.sh (half allocated 64 MiB runs, half never written). Runs alternate
# between the two, best of 5 each, with a sync inside the timing so the write-back is
# counted; once into $BENCH_DIR and once into memory (/dev/shm), which leaves out the
# disk. Both write holes for never-written runs.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/quillon-bench}
quillon=${QUILLON:-$top/build/src/cli/quillon}
if [ ! -f "$dir/mixed.vhd" ]; then
  echo "run bench/run-reader-bench.sh first: it makes $dir/mixed.vhd" >&2
  exit 1
fi
cat "$dir/mixed.vhd" > /dev/null

seconds() {
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  sync
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
smaller() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

compare() {
  out=$1
  rm -rf "$out" && mkdir -p "$out"
  ours="" theirs=""
  for _ in 1 2 3 4 5; do
    rm -f "$out"/* && sync
    ours=$(smaller "$ours" "$(seconds "$quillon" export "$dir/mixed.vhd" "$out" --name disk.img)")
    rm -f "$out"/* && sync
    theirs=$(smaller "$theirs" "$(seconds qemu-img convert -f vpc -O raw "$dir/mixed.vhd" "$out/peer.img")")
  done
  "$quillon" export "$dir/mixed.vhd" "$out" --name disk.img > /dev/null 2>&1
  cmp "$out/disk.img" "$out/peer.img" && echo "into $out: outputs identical," \
    "disk space quillon $(du -k "$out/disk.img" | cut -f1) KiB, qemu-img $(du -k "$out/peer.img" | cut -f1) KiB"
  printf '  quillon export %6.2f s, qemu-img convert -O raw %6.2f s, ratio %.2f\n' "$ours" "$theirs" \
    "$(echo "$ours / $theirs" | bc -l)"
  rm -rf "$out"
}

compare "$dir/export-out"
if [ -d /dev/shm ]; then compare /dev/shm/quillon-export-bench; fi
