#!/bin/sh
# Makes a 2 GiB disk of random data (once, in $BENCH_DIR, default /tmp/quillon-bench)
# and times the advanced-input searches over all of it as one volume against the
# reader alone. Needs qemu-img and about 2 GiB of free space.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/quillon-bench}
bench=$top/build/bench/quillon_bench
mkdir -p "$dir"
cd "$dir"

# Every block allocated, so every chunk is read and looked at.
if [ ! -f full2g.vhd ]; then
  head -c 2G /dev/urandom > full2g.raw
  qemu-img convert -f raw -O vpc -o subformat=dynamic,force_size=on full2g.raw full2g.vhd
  rm full2g.raw
fi

"$bench" searches full2g.vhd
