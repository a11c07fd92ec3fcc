#!/usr/bin/env bash
# Regenerates the test disk images under tests/data/ and the demo image.
#
#   tests/data/make-fixtures.sh              # every disk
#   tests/data/make-fixtures.sh DISK...       # only these, e.g. carve-files
#
# Each disk is fixtures/DISK.sh, whose fixture_DISK (dashes as underscores)
# builds, checks and ships it over the steps in fixtures/lib.sh. Outputs are
# built in a temporary directory and swapped in only once everything has been
# checked.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

# shellcheck source=fixtures/lib.sh
source "$here/fixtures/lib.sh"
disks=()
for file in "$here"/fixtures/*.sh; do
    [[ $file == */lib.sh ]] && continue
    # shellcheck source=/dev/null
    source "$file"
    disks+=("$(basename "$file" .sh)")
done

# With disk names as arguments, only those disks are built, and only their
# images and expect files are replaced.
only=" $* "
wanted() { [[ $only == "  " || $only == *" $1 "* ]]; }
for disk in "$@"; do
    declare -F "fixture_${disk//-/_}" >/dev/null || die "no disk $disk (fixtures/$disk.sh defining fixture_${disk//-/_})"
done

check_tools
setup_work
say "building disks in $work"
for disk in "${disks[@]}"; do
    wanted "$disk" || continue
    say "$disk"
    "fixture_${disk//-/_}"
done

if [[ $only == "  " ]]; then
    # images/ and expect/ hold nothing but generated files.
    rm -rf "$here/images" "$here/expect"
    mv "$out/images" "$out/expect" "$here/"
else
    for name in $only; do
        rm -f "$here/images/$name.vhd.xz" "$here/images/$name-fixed.vhd.xz" "$here/images/$name.img.xz" \
            "$here/expect/$name".*
    done
    find "$out/images" -type f -exec mv -t "$here/images" {} +
    find "$out/expect" -type f -exec mv -t "$here/expect" {} +
fi
if [[ -f $out/demo/demo.vhd.xz ]]; then
    mkdir -p "$root/demo"
    mv "$out/demo/demo.vhd.xz" "$root/demo/demo.vhd.xz"
fi
# The VDI, VMDK and differencing-VHD copies of mbr-logical follow its new image.
if wanted mbr-logical; then "$here/make-container-fixtures.sh"; fi
# The free space blkls sees on the file-system disks follows their new images.
for disk in ntfs-files fat-files exfat-files ext-files hfs-files; do
    if wanted "$disk"; then "$here/make-free-space-expect.sh"; break; fi
done
say "done"
