#!/usr/bin/env bash
# Writes expect/free-space.ranges: the free space of every file-system volume of
# the fixture disks below, as The Sleuth Kit's blkls sees it, one line a run of
# free units: "DISK  PARTITION_START_SECTOR  BYTE_OFFSET  BYTES" (offsets in the
# volume). Run after make-fixtures.sh has made those disks (it runs this itself).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly DISKS='ntfs-files fat-files exfat-files ext-files hfs-files'
work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-free.XXXXXX")
trap 'rm -rf "$work"' EXIT

out=$work/free-space.ranges
for disk in $DISKS; do
    xz -dc "$here/images/$disk.vhd.xz" >"$work/$disk.vhd"
    for start in $(awk '$2 ~ /^[0-9]+:/ && $3 ~ /^[0-9]+$/ && $0 !~ /Unallocated|Meta|Table/ { print $3 + 0 }' \
        "$here/expect/$disk.mmls"); do
        unit=$(blkcat -s -o "$start" "$work/$disk.vhd" | awk -F: '{ print $1; exit }')
        blkls -e -l -o "$start" "$work/$disk.vhd" | awk -F '|' -v disk="$disk" -v part="$start" -v unit="$unit" '
            $2 == "f" && $1 ~ /^[0-9]+$/ {
                if (have && $1 == last + 1) { length_ += unit } else {
                    if (have) print disk, part, from, length_
                    from = $1 * unit; length_ = unit; have = 1
                }
                last = $1
            }
            END { if (have) print disk, part, from, length_ }'
    done
    rm -f "$work/$disk.vhd"
done >"$out"
mv "$out" "$here/expect/free-space.ranges"
