#!/bin/bash
# Makes the fuzzers' seeds from the project's own fixture images: volumes cut from the
# fixture disks and kept small (the boot sector and the tables a parse starts from),
# the first sectors of the disks, and the head of each image container. Writes
# tests/fuzz/corpus/TARGET/NAME.xz; run it again after the fixtures change.
# Needs: xz, qemu-img, python3, and a built quillon (QUILLON=path, default build/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
images=$here/../data/images
corpus=$here/corpus
quillon=${QUILLON:-$here/../../build/src/cli/quillon}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

die() {
    echo "make-corpus: $*" >&2
    exit 1
}
[[ -x $quillon ]] || die "no quillon at $quillon (set QUILLON)"

# raw NAME: the fixture's virtual disk as a flat file in $work, from its raw image or
# one qemu-img reads (E01 images and split pieces are other seeds' matter).
raw() {
    local name=$1 packed="" kind
    [[ -f $work/$name.raw ]] && return
    for kind in img vhd vdi vmdk qcow2 vhdx; do
        [[ -f $images/$name.$kind.xz ]] && { packed=$images/$name.$kind.xz; break; }
    done
    [[ -n $packed ]] || die "no disk image of $name"
    if [[ $packed == *.img.xz ]]; then
        xz -dc "$packed" >"$work/$name.raw"
    else
        xz -dc "$packed" >"$work/$name.image"
        qemu-img convert -O raw "$work/$name.image" "$work/$name.raw"
    fi
}

# unpacked FILE: a fixture image file as it is, in $work.
unpacked() {
    [[ -f $work/$1 ]] || xz -dc "$images/$1.xz" >"$work/$1"
}

# cut FILE OFFSET_BYTES LENGTH_BYTES: those bytes to stdout.
cut_bytes() {
    python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, offset, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, 'rb') as f:
    f.seek(offset)
    sys.stdout.buffer.write(f.read(length))
EOF
}

# keep TARGET NAME: stdin becomes corpus/TARGET/NAME.xz.
keep() {
    mkdir -p "$corpus/$1"
    xz -9e -c >"$corpus/$1/$2.xz"
}

# volume TARGET NAME DISK START_SECTOR LENGTH_KIB: a volume's first LENGTH_KIB.
volume() {
    raw "$3"
    cut_bytes "$work/$3.raw" $(($4 * 512)) $(($5 * 1024)) | keep "$1" "$2"
}

# exfat TARGET NAME DISK START_SECTOR HEAP_KIB: an exFAT volume moved together: its
# FAT right after the boot regions and the first HEAP_KIB of its cluster heap after
# that, the boot sector's offsets changed to say so. The 1 MiB alignment gaps mkfs
# leaves would otherwise make most of a seed zeros.
exfat() {
    raw "$3"
    python3 - "$work/$3.raw" $(($4 * 512)) $(($5 * 1024)) >"$work/seed" <<'EOF'
import struct, sys
path, base, heap_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, 'rb') as f:
    def at(offset, length):
        f.seek(base + offset)
        return f.read(length)
    boot = bytearray(at(0, 24 * 512))
    fat_offset, fat_length, heap_offset = struct.unpack_from('<III', boot, 0x50)
    cluster_sectors = 1 << boot[0x6D]
    new_fat = 24
    new_heap = -(-(new_fat + fat_length) // cluster_sectors) * cluster_sectors
    struct.pack_into('<II', boot, 0x50, new_fat, fat_length)
    struct.pack_into('<I', boot, 0x58, new_heap)
    out = bytearray(boot)
    out += at(fat_offset * 512, fat_length * 512)
    out += bytes(new_heap * 512 - len(out))
    out += at(heap_offset * 512, heap_bytes)
    sys.stdout.buffer.write(out)
EOF
    keep "$1" "$2" <"$work/seed"
}

# container TARGET NAME FILE KIB [NEIGHBOUR KIB]...: the head of an image file, then
# the heads of the files it names, each after the harness's file mark with its name.
container() {
    local target=$1 name=$2
    shift 2
    : >"$work/seed"
    local mark='#QUILLON-FILE %s\n'
    while (($#)); do
        unpacked "$1"
        # shellcheck disable=SC2059 # the mark is the format
        printf "$mark" "$1" >>"$work/seed"
        mark='\n#QUILLON-FILE %s\n'
        cut_bytes "$work/$1" 0 $(($2 * 1024)) >>"$work/seed"
        shift 2
    done
    keep "$target" "$name" <"$work/seed"
}

# compact_vhdx FILE: a VHDX image moved together in place, its metadata region (the
# table and its items) and the start of its block table right after the region
# tables, the region tables (and their checksums) saying so; its data blocks are left
# out. The regions otherwise lie a mebibyte apart.
compact_vhdx() {
    unpacked "$1"
    python3 - "$work/$1" <<'EOF'
import struct, sys
path = sys.argv[1]
data = open(path, 'rb').read()
BAT = bytes.fromhex('6677c22d23f600429d64115e9bfd4a08')
METADATA = bytes.fromhex('06a27c8b90479a4bb8fe575f050f886e')
KIB = 1024
moved = {METADATA: (320 * KIB, 128 * KIB), BAT: (448 * KIB, 64 * KIB)}
out = bytearray(data[:320 * KIB]) + bytearray(192 * KIB)

def crc32c(block):
    crc = 0xFFFFFFFF
    for byte in block:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF

for table in (192 * KIB, 256 * KIB):
    for i in range(struct.unpack_from('<I', out, table + 8)[0]):
        entry = table + 16 + 32 * i
        guid = bytes(out[entry:entry + 16])
        if guid not in moved:
            continue
        offset, length = struct.unpack_from('<QI', out, entry + 16)
        new_offset, new_length = moved[guid]
        out[new_offset:new_offset + new_length] = data[offset:offset + new_length]
        struct.pack_into('<QI', out, entry + 16, new_offset, new_length)
    struct.pack_into('<I', out, table + 4, 0)
    struct.pack_into('<I', out, table + 4, crc32c(out[table:table + 64 * KIB]))
open(path, 'wb').write(out)
EOF
}

rm -rf "$corpus"

# Volumes, cut at their start as far as the listing of the whole volume reaches (or
# a good part of it), for the engine and its Advanced search (advanced-KIND fuzzes
# from KIND's seeds).
volume ntfs bare-ntfs bare-ntfs 0 128
volume ntfs ntfs-small ntfs-small 2048 96
volume fat12 bare-fat12 bare-fat12 0 32
volume fat12 fat12-files fat12-files 2048 128
volume fat16 bare-fat16 bare-fat16 0 64
volume fat16 fat-files-p2 fat-files 534528 192
volume fat16 carve-files carve-files 2048 128
volume fat32 bare-fat32 bare-fat32 0 768
volume fat32 fat-files-p1 fat-files 2048 1024
exfat exfat bare-exfat bare-exfat 0 64
exfat exfat exfat-files exfat-files 2048 256
volume ext bare-ext2 bare-ext2 0 768
volume ext bare-ext4 bare-ext4 0 128
volume ext ext-files-p1 ext-files 2048 768
volume ext ext-files-p4 ext-files 755712 768
volume hfsplus bare-hfsplus bare-hfsplus 0 64
volume hfsplus hfs-files hfs-files 2048 64

# Carving: stretches of the carving fixtures where their files start and end, every
# type the default catalogue's format checks walk among them.
volume carve carve-files-pictures carve-files $((2048 + 280)) 64
volume carve carve-files-documents carve-files $((2048 + 2820)) 96
volume carve carve-formats-archives carve-formats $((2048 + 146944 / 512)) 64
volume carve carve-formats-media carve-formats $((2048 + 196096 / 512)) 64
volume carve carve-formats-office carve-formats $((2048 + 337408 / 512)) 128
volume carve carve-formats-pictures carve-formats $((2048 + 414208 / 512)) 64
volume carve carve-formats-sheets carve-formats $((2048 + 459776 / 512)) 20

# Disks: the tables and the first volume's boot sector and header; LVM2 physical
# volumes alone, their label and metadata text.
for disk in mbr-basic mbr-logical mbr-gap mbr-mixed mbr-beyond mbr-chain60 gpt gpt-desktop fat-sizes bare-ntfs; do
    volume volumes "$disk" "$disk" 0 1026
done
volume volumes lvm-server-pv1 lvm-server 34816 64
volume volumes lvm-server-pv2 lvm-server 137216 64

# Image containers: the headers and tables, and the first of the disk's data. (VHDX,
# QCOW2, E01 and split raw images join here with their readers.)
container vhd dynamic mbr-logical.vhd 32
unpacked mbr-basic-fixed.vhd
{
    cut_bytes "$work/mbr-basic-fixed.vhd" 0 32768
    cut_bytes "$work/mbr-basic-fixed.vhd" $(($(stat -c %s "$work/mbr-basic-fixed.vhd") - 512)) 512
} | keep vhd fixed
container vhd chain chain-child.vhd 16 chain-middle.vhd 16 mbr-logical.vhd 16
container vdi dynamic mbr-logical.vdi 64
container vmdk sparse mbr-logical.vmdk 64
container vmdk stream mbr-logical-stream.vmdk 64
container vmdk snapshot snap-child.vmdk 64 snap-middle.vmdk 64 mbr-logical.vmdk 64
container vmdk split mbr-logical-split.vmdk 1 mbr-logical-split-s001.vmdk 64 mbr-logical-split-s002.vmdk 16
container vmdk flat mbr-logical-flat.vmdk 1 mbr-logical-flat-flat.vmdk 16
container vmdk splitflat mbr-logical-splitflat.vmdk 1 mbr-logical-splitflat-f001.vmdk 16
for vhdx in mbr-logical.vhdx vhdx-middle.vhdx vhdx-child.vhdx; do compact_vhdx "$vhdx"; done
container vhdx dynamic mbr-logical.vhdx 512
container vhdx chain vhdx-child.vhdx 512 vhdx-middle.vhdx 512 mbr-logical.vhdx 512
container qcow2 plain mbr-logical.qcow2 320
container qcow2 zstd mbr-logical-zstd.qcow2 320
container qcow2 version2 mbr-logical-v2.qcow2 320
container qcow2 chain qcow-child.qcow2 256 qcow-middle.qcow2 256 mbr-logical.qcow2 256
container qcow2 over-raw qcow-over-raw.qcow2 256 mbr-gap.img 8
container split numbered mbr-gap.001 4 mbr-gap.002 4 mbr-gap.003 4
container e01 compressed mbr-logical.E01 96

# Catalogues: the default one, and one of every kind of record the form makes.
"$quillon" catalog add "$work/user.cat" --ext jpg --start FF,D8,FF --end FF,D9 --approx 4096 --category Pictures >/dev/null
"$quillon" catalog add "$work/user.cat" --ext bmp --start 42,4D,2A,2A --size-offset 2 --size-bytes 4 --includes-header \
    --approx 65536 --category Pictures >/dev/null
"$quillon" catalog add "$work/user.cat" --ext wav --start 52,49,46,46 --size-offset 4 --size-bytes 4 --header-size 8 \
    --approx 65536 --skip 512 --category Audio >/dev/null
keep catalogue user <"$work/user.cat"
keep catalogue default <"$(dirname "$quillon")/FileSetting.txt"

du -sh "$corpus"
