#!/usr/bin/env bash
# Makes (once, in $BENCH_DIR, default /tmp/quillon-bench) a disk whose FAT32 volume
# holds 100,000 small files in 100 folders, for timing a full directory walk:
#
#   fat32-100k.vhd  dynamic VHD, for quillon
#   fat32-100k.raw  the same disk as a raw image, for The Sleuth Kit
#
# Prints the two paths, one a line. The volume is filled with mtools; no root needed.
set -euo pipefail

dir=${BENCH_DIR:-/tmp/quillon-bench}
vhd=$dir/fat32-100k.vhd
raw=$dir/fat32-100k.raw
. "$(dirname "${BASH_SOURCE[0]}")/lib-100k.sh"

say() { printf '%s\n' "$*" >&2; }
die() { say "make-fat32-100k: $*"; exit 1; }

if [[ ! -f $vhd || ! -f $raw ]]; then
    for tool in mkfs.vfat mcopy sfdisk qemu-img fsstat; do
        command -v "$tool" >/dev/null || die "missing tool: $tool"
    done
    mkdir -p "$dir"
    work=$(mktemp -d "$dir/fat32-100k.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    SECONDS=0

    # Every file takes a whole 4 KiB cluster, so 100,000 of them need about
    # 400 MiB; 512 MiB leaves room for the folders.
    truncate -s 512M "$work/vol"
    mkfs.vfat -F 32 -s 8 -S 512 -h 2048 -n FAT32100K "$work/vol" >/dev/null || die "mkfs.vfat failed"

    # The tree is built on the host, then copied in by one mcopy -s: one
    # process for all of it, instead of one per folder.
    write_100k_tree "$work/tree"
    MTOOLS_SKIP_CHECK=1 mcopy -i "$work/vol" -s "$work/tree"/* ::/ || die "mcopy failed"
    rm -rf "$work/tree"

    truncate -s 513M "$work/disk.raw"
    printf 'label: dos\nlabel-id: 0x5eed0101\nstart=2048, type=c\n' |
        sfdisk -q --no-reread --no-tell-kernel "$work/disk.raw" >/dev/null
    dd if="$work/vol" of="$work/disk.raw" bs=1M seek=1 conv=notrunc,sparse status=none
    [[ $(fsstat -o 2048 "$work/disk.raw") == *$'\nFile System Type: FAT32\n'* ]] || die "fsstat does not see FAT32"
    publish_disk "$work/disk.raw" "$raw" "$vhd"
    say "make-fat32-100k: built in ${SECONDS} s"
fi

printf '%s\n%s\n' "$vhd" "$raw"
