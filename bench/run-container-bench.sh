#!/bin/sh
# Sequential 1 MiB reads through every image reader against raw pread of the same
# virtual disk, one format after another in one run. Makes its images once in
# $BENCH_DIR (default /tmp/quillon-bench): a disk of $BENCH_MIB MiB (default 1024)
# whose 64 MiB runs alternate between data and never-written space (BENCH_HOLES=no:
# data everywhere). Data is text (compresses, as real disks mostly do) unless
# BENCH_DATA=random. Needs qemu-img and about 5 times the disk size of free space.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/quillon-bench}
mib=${BENCH_MIB:-1024}
data=${BENCH_DATA:-text}
holes=${BENCH_HOLES:-yes}
bench=$top/build/bench/quillon_bench
mkdir -p "$dir/containers-$mib-$data-$holes"
cd "$dir/containers-$mib-$data-$holes"

if [ ! -f disk.raw ]; then
  truncate -s "${mib}M" disk.sparse
  i=0
  while [ $((i * 64)) -lt "$mib" ]; do
    if [ $((i % 2)) -eq 0 ] || [ "$holes" = no ]; then
      if [ "$data" = random ]; then
        head -c 64M /dev/urandom
      else
        seq -f "line %015.0f of some text that compresses" 1 1500000 | head -c 64M
      fi | dd of=disk.sparse bs=1M seek=$((i * 64)) conv=notrunc status=none
    fi
    i=$((i + 1))
  done
  qemu-img convert -f raw -O vpc -o subformat=dynamic,force_size=on disk.sparse disk.vhd
  qemu-img convert -f raw -O vdi disk.sparse disk.vdi
  qemu-img convert -f raw -O vmdk -o subformat=monolithicSparse disk.sparse disk.vmdk
  qemu-img convert -f raw -O vmdk -o subformat=streamOptimized disk.sparse disk-stream.vmdk
  qemu-img convert -f raw -O vmdk -o subformat=monolithicFlat disk.sparse disk-flat.vmdk
  qemu-img convert -f raw -O vmdk -o subformat=twoGbMaxExtentSparse disk.sparse disk-split.vmdk
  # The peer reads a plain file holding every byte of the disk, zeros included.
  qemu-img convert -S 0 -f raw -O raw disk.sparse disk.raw
  rm disk.sparse
  # Rewritten in large writes, as disk.raw is: files qemu-img writes in small pieces
  # sit in small page-cache pages that even dd reads at half the speed.
  for file in disk*.vhd disk*.vdi disk*.vmdk; do
    cp "$file" "$file.copy" && mv "$file.copy" "$file"
  done
fi

for image in disk.vhd disk.vdi disk.vmdk disk-stream.vmdk disk-flat.vmdk disk-split.vmdk; do
  "$bench" reader "$image" disk.raw
done
