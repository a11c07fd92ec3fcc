#!/usr/bin/env bash
# Regenerates the test disk images under tests/data/ and the demo image.
#
#   tests/data/make-fixtures.sh
#
# Every image is made by the real formatting tools; the only hand-made bytes
# are the patches listed in tests/data/README.md. Outputs are built in a
# temporary directory and swapped in only once everything has been checked.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

readonly MiB=$((1024 * 1024))
export LC_ALL=C TZ=UTC

say() { printf '%s\n' "$*" >&2; }
die() { say "make-fixtures: $*"; exit 1; }

for tool in qemu-img sfdisk mkntfs mkfs.vfat mkfs.exfat mke2fs xorriso xz mmls fsstat od cmp; do
    command -v "$tool" >/dev/null || die "missing tool: $tool"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-fixtures.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out
mkdir -p "$out/images" "$out/expect" "$out/demo"
# Relative names keep the temp path out of the sfdisk dumps.
cd "$work"

# --- byte helpers --------------------------------------------------------

# hexat FILE OFFSET LEN: LEN bytes at OFFSET as lowercase hex.
hexat() { od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }
be16() { echo $((16#$(hexat "$1" "$2" 2))); }
be32() { echo $((16#$(hexat "$1" "$2" 4))); }
ascii_hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

expect_bytes() { # FILE OFFSET HEX WHAT
    local got
    got=$(hexat "$1" "$2" $((${#3} / 2)))
    [[ $got == "$3" ]] || die "$4: expected $3 at byte $2 of $1, found $got"
}

# Windows writes this OEM name and volume detectors key on it; mkfs.vfat
# writes "mkfs.fat" and has no option to change it.
patch_oem_name() { # FILE SECTOR
    printf 'MSDOS5.0' | dd of="$1" bs=1 seek=$(($2 * 512 + 3)) conv=notrunc status=none
}

mib_ceil() { echo $((($(stat -c %s "$1") + MiB - 1) / MiB)); }

# --- volumes: make_KIND FILE SIZE_MIB HIDDEN_SECTORS LABEL -----------------

make_ntfs() {
    truncate -s "$2M" "$1"
    mkntfs -F -Q -q -s 512 -p "$3" -H 255 -S 63 -L "$4" "$1" >/dev/null 2>&1 ||
        die "mkntfs failed on $1"
}

make_fat32() {
    truncate -s "$2M" "$1"
    mkfs.vfat -F 32 -s 1 -S 512 -h "$3" -n "$4" "$1" >/dev/null
    patch_oem_name "$1" 0
    patch_oem_name "$1" 6 # backup boot sector
}

make_fat16() {
    truncate -s "$2M" "$1"
    mkfs.vfat -F 16 -S 512 -h "$3" -n "$4" "$1" >/dev/null
    patch_oem_name "$1" 0
}

# mkfs.exfat only learns the partition offset from a block device, so the
# field stays 0 here. The label matters: fsstat 4.11 spins on exFAT volumes
# without one.
make_exfat() {
    truncate -s "$2M" "$1"
    mkfs.exfat -L "$4" "$1" >/dev/null
}

make_ext4() {
    truncate -s "$2M" "$1"
    mke2fs -q -t ext4 -F -L "$4" "$1"
}

make_ext2() {
    truncate -s "$2M" "$1"
    mke2fs -q -t ext2 -F -L "$4" "$1"
}

# make_hfsplus FILE ROOT_DIR LABEL: xorriso sizes this one itself. It writes
# a hybrid ISO whose Apple partition map holds the HFS+ volume; FILE gets the
# bytes from that partition's start to the end of the ISO, so the "H+" header
# lands 1024 bytes in.
make_hfsplus() {
    local iso=$1.iso bs count i entry type start=
    SOURCE_DATE_EPOCH=1700000000 xorriso -as mkisofs -quiet -hfsplus -V "$3" -o "$iso" "$2" 2>/dev/null ||
        die "xorriso failed for $1"
    expect_bytes "$iso" 0 4552 "Apple driver descriptor"
    bs=$(be16 "$iso" 2)
    count=$(be32 "$iso" $((bs + 4)))
    for ((i = 1; i <= count; i++)); do
        entry=$((i * bs))
        expect_bytes "$iso" "$entry" 504d "Apple partition map entry $i"
        type=$(dd if="$iso" bs=1 skip=$((entry + 48)) count=32 status=none | tr -d '\0')
        if [[ $type == Apple_HFS ]]; then
            start=$(($(be32 "$iso" $((entry + 8))) * bs))
            break
        fi
    done
    [[ -n $start ]] || die "no Apple_HFS partition in $iso"
    dd if="$iso" of="$1" bs=1M iflag=skip_bytes skip="$start" status=none
    rm -f "$iso"
    expect_bytes "$1" 1024 "$(ascii_hex 'H+')" "HFS+ volume header"
}

# --- populate hook --------------------------------------------------------

# populate DISK PART KIND TARGET: puts files into a freshly made volume, before
# it is copied into its disk. TARGET is the volume file (use mtools, ntfs-3g,
# debugfs, ...), except for hfsplus where it is the directory xorriso turns
# into the volume. mtools leaves the FAT boot sector alone, so the OEM patch
# survives. Volumes ship (nearly) empty for now.
populate() {
    local disk=$1 part=$2 kind=$3 target=$4
    case "$disk:$part:$kind" in
        # At least 1 MiB of data: smaller HFS+ volumes are not reported by the deep scan.
        gpt:4:hfsplus)
            printf 'hello from HFS+\n' > "$target/hello.txt"
            head -c 2M /dev/zero > "$target/blank.bin"
            ;;
        *) : "$target" ;;
    esac
}

# --- disks ----------------------------------------------------------------

new_disk() { # IMG SIZE_MIB
    rm -f "$1"
    truncate -s "$2M" "$1"
}

write_table() { # IMG, sfdisk script on stdin
    sfdisk -q --no-reread --no-tell-kernel "$1" >/dev/null || die "sfdisk failed on $1"
}

# part_geom IMG PART: "START SIZE" in sectors, read back from the table so the
# volumes follow whatever sfdisk decided.
part_geom() {
    local geom
    geom=$(sfdisk -d "$1" | awk -v dev="$1$2" '$1 == dev {
        s = $0; sub(/.*start= */, "", s); sub(/,.*/, "", s)
        z = $0; sub(/.*size= */, "", z); sub(/,.*/, "", z)
        print s, z }')
    [[ -n $geom ]] || die "no partition $2 on $1"
    echo "$geom"
}

place_volume() { # IMG PART VOLUME_FILE
    local start size
    read -r start size < <(part_geom "$1" "$2")
    (($(stat -c %s "$3") <= size * 512)) || die "$3 does not fit partition $2 of $1"
    dd if="$3" of="$1" bs=1M oflag=seek_bytes seek=$((start * 512)) conv=notrunc status=none
}

# check_volume IMG PART KIND: the boot record looks right and sleuthkit
# recognises the file system at the partition's offset.
check_volume() {
    local img=$1 part=$2 kind=$3 start size off fs
    read -r start size < <(part_geom "$img" "$part")
    off=$((start * 512))
    case $kind in
        ntfs) expect_bytes "$img" "$off" "eb5290$(ascii_hex NTFS)" "$img$part NTFS boot sector"; fs=NTFS ;;
        fat16) expect_bytes "$img" "$off" "eb3c90$(ascii_hex MSDO)" "$img$part FAT16 boot sector"; fs=FAT16 ;;
        fat32)
            expect_bytes "$img" "$off" "eb5890$(ascii_hex MSDO)" "$img$part FAT32 boot sector"
            expect_bytes "$img" $((off + 6 * 512)) "eb5890$(ascii_hex MSDO)" "$img$part FAT32 backup boot sector"
            fs=FAT32 ;;
        exfat) expect_bytes "$img" "$off" "eb7690$(ascii_hex EXFA)" "$img$part exFAT boot sector"; fs=exFAT ;;
        ext4) expect_bytes "$img" $((off + 1080)) 53ef "$img$part ext superblock"; fs=Ext4 ;;
        ext2) expect_bytes "$img" $((off + 1080)) 53ef "$img$part ext superblock"; fs=Ext2 ;;
        hfsplus) expect_bytes "$img" $((off + 1024)) "$(ascii_hex 'H+')" "$img$part HFS+ header"; fs=HFS+ ;;
        *) die "unknown volume kind $kind" ;;
    esac
    timeout 60 fsstat -o "$start" "$img" 2>/dev/null | grep -qx "File System Type: $fs" ||
        die "fsstat does not see $fs in partition $2 of $1"
}

put_volume() { # IMG PART KIND LABEL
    local img=$1 part=$2 kind=$3 label=$4 start size vol
    read -r start size < <(part_geom "$img" "$part")
    ((size % 2048 == 0)) || die "partition $part of $img is not whole MiB"
    vol=$work/${img%.img}.p$part.$kind
    "make_$kind" "$vol" $((size / 2048)) "$start" "$label"
    populate "${img%.img}" "$part" "$kind" "$vol"
    place_volume "$img" "$part" "$vol"
    rm -f "$vol"
    check_volume "$img" "$part" "$kind"
}

# NAME LABEL_ID: NTFS, FAT32 and ext4 primaries.
disk_mbr_basic() {
    local img=$1.img
    new_disk "$img" $((1 + 16 + 40 + 16))
    write_table "$img" <<EOF
label: dos
label-id: $2
start=2048, size=16MiB, type=7
size=40MiB, type=c
size=16MiB, type=83
EOF
    put_volume "$img" 1 ntfs NTFSVOL
    put_volume "$img" 2 fat32 FAT32VOL
    put_volume "$img" 3 ext4 ext4vol
}

# Same disk with no MBR at all: only the volumes are left to find.
disk_mbr_basic_nosector0() {
    cp mbr-basic.img mbr-basic-nosector0.img
    dd if=/dev/zero of=mbr-basic-nosector0.img bs=512 count=1 conv=notrunc status=none
}

# Extended partition holding a chain of logical volumes.
disk_mbr_logical() {
    local img=mbr-logical.img
    new_disk "$img" $((1 + 1 + 16 + 1 + 8 + 1 + 8))
    write_table "$img" <<EOF
label: dos
label-id: 0x5eed0002
start=2048, type=f
size=16MiB, type=6
size=8MiB, type=7
size=8MiB, type=83
EOF
    put_volume "$img" 5 fat16 FAT16VOL
    put_volume "$img" 6 exfat EXFATVOL
    put_volume "$img" 7 ext2 ext2vol
}

disk_gpt() {
    local img=gpt.img hfs=$work/gpt.p4.hfsplus hfs_mib guid=5EED0006-0000-4000-8000
    # xorriso decides the HFS+ size, so build it before sizing its partition.
    mkdir "$hfs.root"
    populate gpt 4 hfsplus "$hfs.root"
    make_hfsplus "$hfs" "$hfs.root" APPLEHFS
    hfs_mib=$(mib_ceil "$hfs")
    # 1 MiB lead-in and 1 MiB tail for the backup GPT.
    new_disk "$img" $((1 + 1 + 16 + 40 + hfs_mib + 4 + 1))
    write_table "$img" <<EOF
label: gpt
label-id: $guid-000000000000
first-lba: 34
start=2048, size=1MiB, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE, uuid=$guid-000000000001, name="Microsoft reserved partition"
size=16MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, uuid=$guid-000000000002, name="Basic data partition"
size=40MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, uuid=$guid-000000000003, name="fat32 data"
size=${hfs_mib}MiB, type=48465300-0000-11AA-AA11-00306543ECAC, uuid=$guid-000000000004, name="Apple HFS"
size=4MiB, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, uuid=$guid-000000000005, name="linux data"
EOF
    put_volume "$img" 2 ntfs NTFSVOL
    put_volume "$img" 3 fat32 FAT32VOL
    place_volume "$img" 4 "$hfs"
    check_volume "$img" 4 hfsplus
    put_volume "$img" 5 ext2 ext2vol
}

# Table-only disks: partitions are left unformatted.

# Slot 2 left empty between two primaries.
disk_mbr_gap() {
    new_disk mbr-gap.img 9
    write_table mbr-gap.img <<EOF
label: dos
label-id: 0x5eed0003
mbr-gap.img1 : start=2048, size=4MiB, type=7
mbr-gap.img3 : start=10240, size=4MiB, type=c
EOF
}

# Odd-sized primary, extended in slot 2, and a primary after the extended one.
disk_mbr_mixed() {
    new_disk mbr-mixed.img 16
    write_table mbr-mixed.img <<EOF
label: dos
label-id: 0x5eed0004
mbr-mixed.img1 : start=2048, size=2047, type=7
mbr-mixed.img2 : start=4096, size=20480, type=f
mbr-mixed.img5 : start=6144, size=4MiB, type=6
mbr-mixed.img6 : start=16384, size=4MiB, type=83
mbr-mixed.img3 : start=24576, size=4MiB, type=c
EOF
}

# libfdisk stops at partition number 60, so the chain holds 56 logicals
# (numbers 5..60). Each takes 2 MiB: its EBR, then the 1 MiB-aligned volume.
readonly CHAIN_LOGICALS=56
disk_mbr_chain60() {
    local i
    new_disk mbr-chain60.img $((1 + 2 * CHAIN_LOGICALS))
    {
        printf 'label: dos\nlabel-id: 0x5eed0005\nstart=2048, type=f\n'
        for ((i = 0; i < CHAIN_LOGICALS; i++)); do printf 'size=1MiB, type=83\n'; done
    } | write_table mbr-chain60.img
    part_geom mbr-chain60.img $((4 + CHAIN_LOGICALS)) >/dev/null
}

# --- outputs --------------------------------------------------------------

to_vhd() { # RAW VHD SUBFORMAT
    local want got
    qemu-img convert -q -f raw -O vpc -o "subformat=$3,force_size=on" "$1" "$2"
    want=$(stat -c %s "$1")
    got=$(qemu-img info -f vpc --output=json "$2" | sed -n 's/.*"virtual-size": *\([0-9]*\).*/\1/p')
    [[ $got == "$want" ]] || die "$2: virtual size $got, raw disk is $want"
    qemu-img compare -q -f raw -F vpc "$1" "$2" || die "$2 differs from $1"
}

pack() { # FILE DEST.xz
    xz -9 -T1 -c "$1" >"$2"
    xz -dc "$2" | cmp -s - "$1" || die "$2 does not decompress to $1"
}

dump_expect() { # NAME
    sfdisk -d "$1.img" >"$out/expect/$1.sfdisk" 2>/dev/null || rm -f "$out/expect/$1.sfdisk"
    mmls "$1.img" >"$out/expect/$1.mmls" 2>/dev/null || rm -f "$out/expect/$1.mmls"
}

ship() { # NAME FORM... (dynamic, fixed, raw)
    local name=$1 form
    shift
    dump_expect "$name"
    for form; do
        case $form in
            dynamic) to_vhd "$name.img" "$name.vhd" dynamic; pack "$name.vhd" "$out/images/$name.vhd.xz" ;;
            fixed) to_vhd "$name.img" "$name-fixed.vhd" fixed; pack "$name-fixed.vhd" "$out/images/$name-fixed.vhd.xz" ;;
            raw) pack "$name.img" "$out/images/$name.img.xz" ;;
        esac
        rm -f "$name.vhd" "$name-fixed.vhd"
    done
}

say "building disks in $work"
disk_mbr_basic mbr-basic 0x5eed0001
disk_mbr_basic_nosector0
disk_mbr_logical
disk_gpt
disk_mbr_gap
disk_mbr_mixed
disk_mbr_chain60
disk_mbr_basic demo 0x5eed000d

say "writing images"
ship mbr-basic dynamic fixed
ship mbr-basic-nosector0 dynamic
ship mbr-logical dynamic fixed
ship gpt dynamic fixed
ship mbr-gap raw
ship mbr-mixed raw
ship mbr-chain60 raw
to_vhd demo.img demo.vhd dynamic
pack demo.vhd "$out/demo/demo.vhd.xz"

# images/ and expect/ hold nothing but generated files.
rm -rf "$here/images" "$here/expect"
mv "$out/images" "$out/expect" "$here/"
mkdir -p "$root/demo"
mv "$out/demo/demo.vhd.xz" "$root/demo/demo.vhd.xz"
say "done"
