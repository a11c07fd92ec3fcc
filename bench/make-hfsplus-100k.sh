#!/usr/bin/env bash
# Makes (once, in $BENCH_DIR, default /tmp/quillon-bench) a GPT disk whose HFS+
# volume holds 100,000 small files in 100 folders, for timing a full catalog walk:
#
#   hfsplus-100k.vhd  dynamic VHD, for quillon
#   hfsplus-100k.raw  the same disk as a raw image, for The Sleuth Kit
#
# Prints the two paths, one a line. xorriso builds the volume from a tree made on
# the host; no root needed.
set -euo pipefail

dir=${BENCH_DIR:-/tmp/quillon-bench}
vhd=$dir/hfsplus-100k.vhd
raw=$dir/hfsplus-100k.raw
. "$(dirname "${BASH_SOURCE[0]}")/lib-100k.sh"

say() { printf '%s\n' "$*" >&2; }
die() { say "make-hfsplus-100k: $*"; exit 1; }

if [[ ! -f $vhd || ! -f $raw ]]; then
    for tool in xorriso mmls sfdisk qemu-img fsstat; do
        command -v "$tool" >/dev/null || die "missing tool: $tool"
    done
    mkdir -p "$dir"
    work=$(mktemp -d "$dir/hfsplus-100k.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    SECONDS=0

    write_100k_tree "$work/tree"

    # xorriso writes a hybrid ISO whose Apple partition map holds the HFS+
    # volume; the volume's files lie in the ISO's data area after it, so the
    # volume is everything from that partition's start to the end of the ISO.
    LC_ALL=C.UTF-8 xorriso -as mkisofs -quiet -hfsplus -V HFS100K -o "$work/vol.iso" "$work/tree" 2>/dev/null ||
        die "xorriso failed"
    rm -rf "$work/tree"
    start=$(mmls -t mac "$work/vol.iso" | awk '$NF == "Apple_HFS" { print $3 + 0; exit }')
    [[ -n $start ]] || die "no Apple_HFS partition in the ISO"
    dd if="$work/vol.iso" of="$work/vol" bs=1M iflag=skip_bytes skip=$((start * 512)) status=none
    rm "$work/vol.iso"

    mib=$((($(stat -c %s "$work/vol") + (1 << 20) - 1) >> 20))
    # 1 MiB lead-in and 1 MiB tail for the backup GPT.
    truncate -s $((mib + 2))M "$work/disk.raw"
    printf 'label: gpt\nlabel-id: 5EED0104-0000-4000-8000-000000000000\nstart=2048, size=%dMiB, type=48465300-0000-11AA-AA11-00306543ECAC\n' "$mib" |
        sfdisk -q --no-reread --no-tell-kernel "$work/disk.raw" >/dev/null
    dd if="$work/vol" of="$work/disk.raw" bs=1M seek=1 conv=notrunc,sparse status=none
    # grep reads to the end: fsstat of a full volume dies of SIGPIPE otherwise.
    fsstat -o 2048 "$work/disk.raw" | grep -x 'File System Type: HFS+' >/dev/null || die "fsstat does not see HFS+"
    publish_disk "$work/disk.raw" "$raw" "$vhd"
    say "make-hfsplus-100k: built in ${SECONDS} s"
fi

printf '%s\n%s\n' "$vhd" "$raw"
