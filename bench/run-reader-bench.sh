#!/bin/sh
# Makes the benchmark disks (once, in $BENCH_DIR, default /tmp/quillon-bench) and runs
# the reader and deep-scan benchmarks. Needs qemu-img and about 8 GiB of free space.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/quillon-bench}
bench=$top/build/bench/quillon_bench
mkdir -p "$dir"
cd "$dir"

# 3 GiB virtual disk: 64 MiB runs of random data alternating with never-written runs,
# so the dynamic image holds both allocated and unallocated blocks.
if [ ! -f mixed.vhd ]; then
  truncate -s 3G mixed.sparse
  i=0
  while [ $i -lt 48 ]; do
    if [ $((i % 2)) -eq 0 ]; then
      head -c 64M /dev/urandom | dd of=mixed.sparse bs=1M seek=$((i * 64)) conv=notrunc status=none
    fi
    i=$((i + 1))
  done
  qemu-img convert -f raw -O vpc -o subformat=dynamic,force_size=on mixed.sparse mixed.vhd
  # The peer reads a plain file holding every byte of the disk, zeros included.
  qemu-img convert -S 0 -f vpc -O raw mixed.vhd mixed.raw
  rm mixed.sparse
fi

# 1 GiB disk of random data: every block allocated, so both sides copy real bytes.
if [ ! -f full.vhd ]; then
  head -c 1G /dev/urandom > full.raw
  qemu-img convert -f raw -O vpc -o subformat=dynamic,force_size=on full.raw full.vhd
fi

# 4 GiB mostly empty disk with a few volumes at its start, for the deep scan.
if [ ! -f empty4g.vhd ]; then
  truncate -s 4G empty4g.sparse
  xz -dc "$top/tests/data/images/mbr-basic.vhd.xz" > basic.vhd
  qemu-img convert -f vpc -O raw basic.vhd basic.raw
  dd if=basic.raw of=empty4g.sparse conv=notrunc status=none
  qemu-img convert -f raw -O vpc -o subformat=dynamic,force_size=on empty4g.sparse empty4g.vhd
  rm -f empty4g.sparse basic.vhd basic.raw
fi

"$bench" reader mixed.vhd mixed.raw
"$bench" reader full.vhd full.raw
"$bench" deepscan empty4g.vhd
# Random data: the most sectors that pass the first-byte tests.
"$bench" deepscan full.vhd
