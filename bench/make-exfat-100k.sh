#!/usr/bin/env bash
# Makes (once, in $BENCH_DIR, default /tmp/quillon-bench) a disk whose exFAT volume
# holds 100,000 small files in 100 folders, for timing a full directory walk:
#
#   exfat-100k.vhd  dynamic VHD, for quillon
#   exfat-100k.raw  the same disk as a raw image, for The Sleuth Kit
#
# Prints the two paths, one a line. The volume is filled through an exfat-fuse
# mount of a loop device, so this needs root the first time.
set -euo pipefail

dir=${BENCH_DIR:-/tmp/quillon-bench}
vhd=$dir/exfat-100k.vhd
raw=$dir/exfat-100k.raw
. "$(dirname "${BASH_SOURCE[0]}")/lib-100k.sh"

say() { printf '%s\n' "$*" >&2; }
die() { say "make-exfat-100k: $*"; exit 1; }

if [[ ! -f $vhd || ! -f $raw ]]; then
    for tool in mkfs.exfat mount.exfat-fuse fsck.exfat losetup fusermount mountpoint sfdisk qemu-img fsstat; do
        command -v "$tool" >/dev/null || die "missing tool: $tool"
    done
    mkdir -p "$dir"
    work=$(mktemp -d "$dir/exfat-100k.XXXXXX")
    mnt=$work/mnt
    pid='' loop=''
    cleanup() {
        if mountpoint -q "$mnt" 2>/dev/null; then
            fusermount -u "$mnt" || true
            [[ -z $pid ]] || wait "$pid" || true
        fi
        [[ -z $loop ]] || losetup -d "$loop" || true
        rm -rf "$work"
    }
    trap cleanup EXIT
    SECONDS=0

    # Every file takes a whole 4 KiB cluster, so 100,000 of them need about
    # 400 MiB; 512 MiB leaves room for the folders. Without -c, mkfs.exfat
    # would pick 32 KiB clusters at this size.
    truncate -s 512M "$work/vol"
    mkfs.exfat -c 4K -L EXFAT100K "$work/vol" >/dev/null || die "mkfs.exfat failed"

    # Run as root, exfat-fuse mounts as fuseblk, which needs a block device.
    # -d keeps it in the foreground, so waiting for it after fusermount means
    # the volume is complete; its request log is long, so only its tail is kept.
    loop=$(losetup --show -f "$work/vol") || die "no loop device"
    mkdir "$mnt"
    mount.exfat-fuse -d "$loop" "$mnt" > >(tail -n 20 >"$work/exfat-fuse.log") 2>&1 &
    pid=$!
    for ((i = 0; i < 100; i++)); do
        mountpoint -q "$mnt" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    mountpoint -q "$mnt" || { sleep 0.5; cat "$work/exfat-fuse.log" >&2; die "exfat-fuse did not mount the volume"; }

    # A bash loop is the quickest writer here: printf is a builtin, so each
    # file costs only its FUSE round trips.
    write_100k_tree "$mnt"
    fusermount -u "$mnt"
    wait "$pid" || { sleep 0.5; cat "$work/exfat-fuse.log" >&2; die "exfat-fuse failed"; }
    pid=
    losetup -d "$loop"
    loop=
    fsck.exfat -n "$work/vol" >/dev/null 2>&1 || die "fsck.exfat finds errors on the volume"

    truncate -s 513M "$work/disk.raw"
    printf 'label: dos\nlabel-id: 0x5eed0102\nstart=2048, type=7\n' |
        sfdisk -q --no-reread --no-tell-kernel "$work/disk.raw" >/dev/null
    dd if="$work/vol" of="$work/disk.raw" bs=1M seek=1 conv=notrunc,sparse status=none
    # grep reads to the end: fsstat of a full volume dies of SIGPIPE otherwise.
    fsstat -o 2048 "$work/disk.raw" | grep -x 'File System Type: exFAT' >/dev/null || die "fsstat does not see exFAT"
    publish_disk "$work/disk.raw" "$raw" "$vhd"
    say "make-exfat-100k: built in ${SECONDS} s"
fi

printf '%s\n%s\n' "$vhd" "$raw"
