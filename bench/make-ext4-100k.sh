#!/usr/bin/env bash
# Makes (once, in $BENCH_DIR, default /tmp/quillon-bench) a disk whose ext4 volume
# holds 100,000 small files in 100 folders, for timing a full directory walk:
#
#   ext4-100k.vhd  dynamic VHD, for quillon
#   ext4-100k.raw  the same disk as a raw image, for The Sleuth Kit
#
# Prints the two paths, one a line. mke2fs -d fills the volume from a tree built on
# the host; no root needed.
set -euo pipefail

dir=${BENCH_DIR:-/tmp/quillon-bench}
vhd=$dir/ext4-100k.vhd
raw=$dir/ext4-100k.raw
. "$(dirname "${BASH_SOURCE[0]}")/lib-100k.sh"

say() { printf '%s\n' "$*" >&2; }
die() { say "make-ext4-100k: $*"; exit 1; }

if [[ ! -f $vhd || ! -f $raw ]]; then
    for tool in mke2fs e2fsck sfdisk qemu-img fsstat; do
        command -v "$tool" >/dev/null || die "missing tool: $tool"
    done
    mkdir -p "$dir"
    work=$(mktemp -d "$dir/ext4-100k.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    SECONDS=0

    write_100k_tree "$work/tree"

    # Every file takes a whole 4 KiB block, so 100,000 of them need about
    # 400 MiB, and an inode each: one per 4 KiB gives 163,840. 640 MiB makes
    # five block groups with the default ext4 features.
    truncate -s 640M "$work/vol"
    mke2fs -q -t ext4 -b 4096 -i 4096 -L EXT4100K -d "$work/tree" "$work/vol" || die "mke2fs failed"
    rm -rf "$work/tree"
    # mke2fs -d writes plain linear folders; the kernel would have indexed
    # them (htree), and so does e2fsck -D. It exits 1 when it changed something.
    e2fsck -fyD "$work/vol" >/dev/null 2>&1 || (($? == 1)) || die "e2fsck -D failed"
    e2fsck -fn "$work/vol" >/dev/null 2>&1 || die "e2fsck finds errors on the volume"

    truncate -s 641M "$work/disk.raw"
    printf 'label: dos\nlabel-id: 0x5eed0103\nstart=2048, type=83\n' |
        sfdisk -q --no-reread --no-tell-kernel "$work/disk.raw" >/dev/null
    dd if="$work/vol" of="$work/disk.raw" bs=1M seek=1 conv=notrunc,sparse status=none
    # grep reads to the end: fsstat of a full volume dies of SIGPIPE otherwise.
    fsstat -o 2048 "$work/disk.raw" | grep -x 'File System Type: Ext4' >/dev/null || die "fsstat does not see ext4"
    publish_disk "$work/disk.raw" "$raw" "$vhd"
    say "make-ext4-100k: built in ${SECONDS} s"
fi

printf '%s\n%s\n' "$vhd" "$raw"
