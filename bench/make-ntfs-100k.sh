#!/usr/bin/env bash
# Makes (once, in $BENCH_DIR, default /tmp/quillon-bench) a disk whose NTFS volume
# holds 100,000 small files in 100 folders, for timing a full directory walk:
#
#   ntfs-100k.vhd  dynamic VHD, for quillon
#   ntfs-100k.raw  the same disk as a raw image, for The Sleuth Kit
#
# Prints the two paths, one a line. The volume is filled through an ntfs-3g
# mount, so this needs root (or access to /dev/fuse) the first time.
set -euo pipefail

dir=${BENCH_DIR:-/tmp/quillon-bench}
vhd=$dir/ntfs-100k.vhd
raw=$dir/ntfs-100k.raw
. "$(dirname "${BASH_SOURCE[0]}")/lib-100k.sh"

say() { printf '%s\n' "$*" >&2; }
die() { say "make-ntfs-100k: $*"; exit 1; }

if [[ ! -f $vhd || ! -f $raw ]]; then
    for tool in mkntfs ntfs-3g fusermount mountpoint sfdisk qemu-img fsstat; do
        command -v "$tool" >/dev/null || die "missing tool: $tool"
    done
    mkdir -p "$dir"
    work=$(mktemp -d "$dir/ntfs-100k.XXXXXX")
    mnt=$work/mnt
    pid=
    cleanup() {
        if mountpoint -q "$mnt" 2>/dev/null; then
            fusermount -u "$mnt" || true
            [[ -z $pid ]] || wait "$pid" || true
        fi
        rm -rf "$work"
    }
    trap cleanup EXIT
    SECONDS=0

    # 512 MiB leaves room for the ~100 MiB MFT; the files are small enough to
    # be resident, so the volume stays sparse.
    truncate -s 512M "$work/vol"
    mkntfs -F -Q -q -c 4096 -s 512 -p 2048 -H 255 -S 63 -L NTFS100K "$work/vol" >/dev/null 2>&1 ||
        die "mkntfs failed"

    # Foreground ntfs-3g, so that waiting for it after fusermount means the
    # volume file is complete.
    mkdir "$mnt"
    ntfs-3g -o no_detach "$work/vol" "$mnt" >"$work/ntfs-3g.log" 2>&1 &
    pid=$!
    for ((i = 0; i < 100; i++)); do
        mountpoint -q "$mnt" && break
        sleep 0.1
    done
    mountpoint -q "$mnt" || { cat "$work/ntfs-3g.log" >&2; die "ntfs-3g did not mount the volume"; }

    # A bash loop is the quickest writer here: printf is a builtin, so each
    # file costs only its FUSE round trips.
    write_100k_tree "$mnt"
    fusermount -u "$mnt"
    wait "$pid" || { cat "$work/ntfs-3g.log" >&2; die "ntfs-3g failed"; }
    pid=

    truncate -s 513M "$work/disk.raw"
    printf 'label: dos\nlabel-id: 0x5eed0100\nstart=2048, type=7\n' |
        sfdisk -q --no-reread --no-tell-kernel "$work/disk.raw" >/dev/null
    dd if="$work/vol" of="$work/disk.raw" bs=1M seek=1 conv=notrunc,sparse status=none
    [[ $(fsstat -o 2048 "$work/disk.raw") == *$'\nFile System Type: NTFS\n'* ]] || die "fsstat does not see NTFS"
    publish_disk "$work/disk.raw" "$raw" "$vhd"
    say "make-ntfs-100k: built in ${SECONDS} s"
fi

printf '%s\n%s\n' "$vhd" "$raw"
