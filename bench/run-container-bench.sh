#!/bin/sh
# Sequential 1 MiB reads through every image reader against raw pread of the same
# virtual disk, one format after another in one run; compressed QCOW2 images against
# qemu-img convert of the same image, and quillon export of a VHDX and a QCOW2
# against qemu-img convert -O raw. Makes its images once in
# $BENCH_DIR (default /tmp/quillon-bench): a disk of $BENCH_MIB MiB (default 1024)
# whose 64 MiB runs alternate between data and never-written space (BENCH_HOLES=no:
# data everywhere). Data is text (compresses, as real disks mostly do) unless
# BENCH_DATA=random. Needs qemu-img, split, ewfacquire (ewf-tools) and about 9 times
# the disk size of free space.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/quillon-bench}
mib=${BENCH_MIB:-1024}
data=${BENCH_DATA:-text}
holes=${BENCH_HOLES:-yes}
bench=$top/build/bench/quillon_bench
mkdir -p "$dir/containers-$mib-$data-$holes"
cd "$dir/containers-$mib-$data-$holes"

# Rewritten in large writes, as disk.raw is: files qemu-img writes in small pieces
# sit in small page-cache pages that even dd reads at half the speed.
rewrite() {
  for file in "$@"; do
    cp "$file" "$file.copy" && mv "$file.copy" "$file"
  done
}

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
  rewrite disk*.vhd disk*.vdi disk*.vmdk
fi
# Made from disk.raw, so that a directory made before these formats gains them.
if [ ! -f disk.E01 ]; then
  qemu-img convert -f raw -O vhdx disk.raw disk.vhdx
  qemu-img convert -f raw -O qcow2 disk.raw disk.qcow2
  qemu-img convert -f raw -O qcow2 -c disk.raw disk-zlib.qcow2
  qemu-img convert -f raw -O qcow2 -c -o compression_type=zstd disk.raw disk-zstd.qcow2
  split -d -a 3 --numeric-suffixes=1 -b 256M disk.raw disk.
  ewfacquire -u -q -t disk -S 256MiB -c none disk.raw > /dev/null
  rewrite disk*.vhdx disk*.qcow2 disk.E0* disk.0*
fi

for image in disk.vhd disk.vdi disk.vmdk disk-stream.vmdk disk-flat.vmdk disk-split.vmdk \
             disk.vhdx disk.qcow2 disk.E01 disk.001; do
  "$bench" reader "$image" disk.raw
done
# Decompressing qemu-img writes into memory, so only the decompression is timed.
for image in disk-zlib.qcow2 disk-zstd.qcow2; do
  "$bench" peer "$image" qemu-img convert -f qcow2 -O raw "$image" /dev/shm/quillon-bench-peer.raw
  rm -f /dev/shm/quillon-bench-peer.raw
done

# quillon export against qemu-img convert -O raw, best of 3 each, into memory.
quillon=${QUILLON:-$top/build/src/cli/quillon}
out=/dev/shm/quillon-container-export
seconds() {
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
smaller() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
for image in disk.vhdx disk.qcow2 disk-zlib.qcow2; do
  format=${image##*.}
  ours="" theirs=""
  for _ in 1 2 3; do
    rm -rf "$out" && mkdir -p "$out"
    ours=$(smaller "$ours" "$(seconds "$quillon" export "$image" "$out" --name disk.img)")
    theirs=$(smaller "$theirs" "$(seconds qemu-img convert -f "$format" -O raw "$image" "$out/peer.img")")
  done
  cmp "$out/disk.img" "$out/peer.img" || echo "$image: outputs differ"
  printf '%s: quillon export %6.2f s, qemu-img convert -O raw %6.2f s, ratio %.2f\n' "$image" "$ours" "$theirs" \
    "$(echo "$ours / $theirs" | bc -l)"
done
rm -rf "$out"
