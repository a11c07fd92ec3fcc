#!/bin/sh
# Puts the mbr-logical disk into every other container format the readers take, so
# each reader can be checked against the same disk: VDI and VMDK by qemu-img, a
# two-level differencing VHD chain by make-vhd-chain.py (no tool on Linux writes
# one), a two-level VMDK snapshot chain by qemu-img; VHDX and QCOW2 by qemu-img (a
# differencing VHDX chain by make-vhdx-chain.py: qemu-img writes none), E01 by
# ewfacquire and split raw by split. The bulky uncompressed layouts (fixed VHDX,
# segmented E01, split raw) hold the smaller mbr-gap disk. Run by make-fixtures.sh
# after it has written images/; runs on its own too (no root needed). Needs
# qemu-utils, xz-utils, python3, ewf-tools.
#
#   make-container-fixtures.sh              every container
#   make-container-fixtures.sh GROUP...     only these groups, over the images
#                                           already in images/: vmdk-chain, vhdx,
#                                           qcow2, e01, split
set -eu
here=$(cd "$(dirname "$0")" && pwd)
images=$here/images
expect=$here/expect
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

say() { echo "make-container-fixtures: $*"; }
die() { echo "make-container-fixtures: $*" >&2; exit 1; }

pack() { # FILE: into images/, checked
    xz -9 -T1 -c "$1" >"$images/$1.xz"
    xz -dc "$images/$1.xz" | cmp -s - "$1" || die "$1.xz does not decompress to $1"
}

# The virtual disk of IMAGE as qemu-img reads it must be exactly RAW.
same_disk() { # FORMAT IMAGE RAW
    qemu-img compare -q -f "$1" -F raw "$2" "$3" || die "$2 is not the disk $3"
    [ "$(qemu-img info -f "$1" --output=json "$2" | sed -n 's/.*"virtual-size": \([0-9]*\).*/\1/p' | head -n 1)" = \
      "$(stat -c %s "$3")" ] || die "$2 has not the size of $3"
}

# The snapshot chain mbr-logical.vmdk <- snap-middle.vmdk <- snap-child.vmdk: each
# level made by qemu-img over its parent (found by the relative name it records and
# checked by the parent's CID), then written into by qemu-io. The same writes on raw
# copies must give the disk qemu-img reads through the chain.
vmdk_chain() { # BASE_RAW
    qemu-img create -q -f vmdk -b mbr-logical.vmdk -F vmdk snap-middle.vmdk
    qemu-io -f vmdk -c "write -P 0x4a 51200 4096" -c "write -P 0x4a 14675968 131072" snap-middle.vmdk >/dev/null
    qemu-img create -q -f vmdk -b snap-middle.vmdk -F vmdk snap-child.vmdk
    qemu-io -f vmdk -c "write -P 0x5b 53248 4096" -c "write -P 0x5b 16777216 65536" \
            -c "write -P 0x5b 35840000 5120" snap-child.vmdk >/dev/null
    cp "$1" snap-middle.raw
    qemu-io -f raw -c "write -P 0x4a 51200 4096" -c "write -P 0x4a 14675968 131072" snap-middle.raw >/dev/null
    cp snap-middle.raw snap-child.raw
    qemu-io -f raw -c "write -P 0x5b 53248 4096" -c "write -P 0x5b 16777216 65536" \
            -c "write -P 0x5b 35840000 5120" snap-child.raw >/dev/null
    same_disk vmdk snap-middle.vmdk snap-middle.raw
    same_disk vmdk snap-child.vmdk snap-child.raw
    grep -q 'parentFileNameHint="snap-middle.vmdk"' snap-child.vmdk || die "snap-child.vmdk does not name its parent"
    pack snap-middle.vmdk
    pack snap-child.vmdk
    qemu-img convert -f vmdk -O raw snap-middle.vmdk snap-middle.out
    qemu-img convert -f vmdk -O raw snap-child.vmdk snap-child.out
    {
        grep -v -e '  snap-middle$' -e '  snap-child$' "$expect/containers.sha256" || true
        echo "$(sha256sum <snap-middle.out | cut -d' ' -f1)  snap-middle"
        echo "$(sha256sum <snap-child.out | cut -d' ' -f1)  snap-child"
    } >containers.sha256
    mv containers.sha256 "$expect/containers.sha256"
}

# The writes of the differencing chains: middle.raw and child.raw from base.raw.
chain_raws() {
    cp base.raw middle.raw
    qemu-io -f raw -c "write -P 0x11 51200 4096" -c "write -P 0x22 14679040 10240" middle.raw >/dev/null
    cp middle.raw child.raw
    qemu-io -f raw -c "write -P 0x33 53248 4096" -c "write -P 0x44 16777216 4096" \
            -c "write -P 0x55 35840000 5120" child.raw >/dev/null
}

# VHDX with 1 MiB blocks, to keep the files small: dynamic, fixed (mbr-gap), a disk
# over 4 GiB whose BAT interleaves a sector bitmap entry (0x5a across 4 GiB), and
# the differencing chain vhdx-middle <- vhdx-child over mbr-logical.vhdx, with the
# writes of the VHD chain; the child holds its first block fully present.
vhdx_fixtures() {
    qemu-img convert -f raw -O vhdx -o block_size=1M base.raw mbr-logical.vhdx
    qemu-img convert -f raw -O vhdx -o subformat=fixed,block_size=1M gap.raw mbr-gap-fixed.vhdx
    same_disk vhdx mbr-logical.vhdx base.raw
    same_disk vhdx mbr-gap-fixed.vhdx gap.raw
    truncate -s 4200M big.raw
    dd if=base.raw of=big.raw conv=notrunc status=none
    qemu-io -f raw -c "write -P 0x5a 4095M 2M" big.raw >/dev/null
    qemu-img convert -f raw -O vhdx -o block_size=1M big.raw mbr-logical-big.vhdx
    same_disk vhdx mbr-logical-big.vhdx big.raw
    rm big.raw
    chain_raws
    python3 "$here/make-vhdx-chain.py" mbr-logical.vhdx middle.raw vhdx-middle.vhdx 51200:4096 14679040:10240
    python3 "$here/make-vhdx-chain.py" vhdx-middle.vhdx child.raw vhdx-child.vhdx --full 0 \
        53248:4096 16777216:4096 35840000:5120
    for file in mbr-logical.vhdx mbr-gap-fixed.vhdx mbr-logical-big.vhdx vhdx-middle.vhdx vhdx-child.vhdx; do
        pack "$file"
    done
}

# QCOW2: version 3 and 2, compressed with zlib and with zstd, and the backing chain
# qcow-middle (extended L2 entries, an internal snapshot taken before the writes of
# the VHD chain's middle) <- qcow-child (the child's writes and a zeroed cluster over
# the middle's data) over mbr-logical.qcow2; qcow-over-raw over the raw mbr-gap.img.
qcow2_fixtures() {
    qemu-img convert -f raw -O qcow2 base.raw mbr-logical.qcow2
    qemu-img convert -f raw -O qcow2 -o compat=0.10 base.raw mbr-logical-v2.qcow2
    qemu-img convert -f raw -O qcow2 -c base.raw mbr-logical-zlib.qcow2
    qemu-img convert -f raw -O qcow2 -c -o compression_type=zstd base.raw mbr-logical-zstd.qcow2
    for qcow in mbr-logical.qcow2 mbr-logical-v2.qcow2 mbr-logical-zlib.qcow2 mbr-logical-zstd.qcow2; do
        same_disk qcow2 "$qcow" base.raw
    done
    chain_raws
    qemu-img create -q -f qcow2 -o extended_l2=on -b mbr-logical.qcow2 -F qcow2 qcow-middle.qcow2
    qemu-img snapshot -c before-writes qcow-middle.qcow2
    qemu-io -f qcow2 -c "write -P 0x11 51200 4096" -c "write -P 0x22 14679040 10240" qcow-middle.qcow2 >/dev/null
    qemu-img create -q -f qcow2 -b qcow-middle.qcow2 -F qcow2 qcow-child.qcow2
    qemu-io -f qcow2 -c "write -P 0x33 53248 4096" -c "write -P 0x44 16777216 4096" \
            -c "write -P 0x55 35840000 5120" -c "write -z 14680064 65536" qcow-child.qcow2 >/dev/null
    qemu-io -f raw -c "write -z 14680064 65536" child.raw >/dev/null
    same_disk qcow2 qcow-middle.qcow2 middle.raw
    same_disk qcow2 qcow-child.qcow2 child.raw
    qemu-img create -q -f qcow2 -o extended_l2=on -b mbr-gap.img -F raw qcow-over-raw.qcow2
    qemu-io -f qcow2 -c "write -P 0x66 1069056 3072" -c "write -z 4096 2048" qcow-over-raw.qcow2 >/dev/null
    cp gap.raw over.raw
    qemu-io -f raw -c "write -P 0x66 1069056 3072" -c "write -z 4096 2048" over.raw >/dev/null
    same_disk qcow2 qcow-over-raw.qcow2 over.raw
    for file in mbr-logical.qcow2 mbr-logical-v2.qcow2 mbr-logical-zlib.qcow2 mbr-logical-zstd.qcow2 \
                qcow-middle.qcow2 qcow-child.qcow2 qcow-over-raw.qcow2; do
        pack "$file"
    done
}

# E01: mbr-gap uncompressed in 4 MiB segments (.E01 to .E03) and mbr-logical
# compressed in one, each with case details and MD5 and SHA-1; ewfexport must give
# back the raw disk.
e01_fixtures() {
    ewfacquire -u -q -t mbr-gap -S 4MiB -c none -d sha1 -C "Q-23" -D "mbr-gap disk" -e "Quillon fixtures" \
        -E "E-1" -N "made by make-container-fixtures.sh" gap.raw >/dev/null
    ewfacquire -u -q -t mbr-logical -c deflate:best -d sha1 -C "Q-23" -D "mbr-logical disk" -e "Quillon fixtures" \
        -E "E-2" -N "made by make-container-fixtures.sh" base.raw >/dev/null
    [ -f mbr-gap.E03 ] && [ ! -f mbr-gap.E04 ] || die "mbr-gap is not in three segments"
    for set in mbr-gap:gap.raw mbr-logical:base.raw; do
        ewfexport -u -q -f raw -t "${set%%:*}.export" "${set%%:*}.E01" >/dev/null 2>&1
        cmp -s "${set%%:*}.export.raw" "${set#*:}" || die "${set%%:*}.E01 does not export to ${set#*:}"
    done
    for file in mbr-gap.E01 mbr-gap.E02 mbr-gap.E03 mbr-logical.E01; do
        pack "$file"
    done
}

# Split raw: mbr-gap in 4 MiB pieces mbr-gap.001 to mbr-gap.003.
split_fixtures() {
    split -d -a 3 --numeric-suffixes=1 -b 4M gap.raw mbr-gap.
    [ -f mbr-gap.003 ] && [ ! -f mbr-gap.004 ] || die "mbr-gap is not in three pieces"
    cat mbr-gap.001 mbr-gap.002 mbr-gap.003 | cmp -s - gap.raw || die "the pieces are not mbr-gap"
    for file in mbr-gap.001 mbr-gap.002 mbr-gap.003; do
        pack "$file"
    done
}

xz -dc "$images/mbr-gap.img.xz" >gap.raw
cp gap.raw mbr-gap.img

if [ $# -gt 0 ]; then
    xz -dc "$images/mbr-logical.vmdk.xz" >mbr-logical.vmdk
    qemu-img convert -f vmdk -O raw mbr-logical.vmdk base.raw
    for group in "$@"; do
        say "$group"
        case $group in
            vmdk-chain) vmdk_chain base.raw ;;
            vhdx) vhdx_fixtures ;;
            qcow2) qcow2_fixtures ;;
            e01) e01_fixtures ;;
            split) split_fixtures ;;
            *) die "unknown group $group" ;;
        esac
    done
    say "done"
    exit 0
fi

say "from images/mbr-logical.vhd.xz"
xz -dc "$images/mbr-logical.vhd.xz" >mbr-logical.vhd
qemu-img convert -f vpc -O raw mbr-logical.vhd base.raw

qemu-img convert -f raw -O vdi base.raw mbr-logical.vdi
qemu-img convert -f raw -O vmdk -o subformat=monolithicSparse base.raw mbr-logical.vmdk
qemu-img convert -f raw -O vmdk -o subformat=streamOptimized base.raw mbr-logical-stream.vmdk
qemu-img convert -f raw -O vmdk -o subformat=monolithicFlat base.raw mbr-logical-flat.vmdk
qemu-img convert -f raw -O vmdk -o subformat=twoGbMaxExtentFlat base.raw mbr-logical-splitflat.vmdk
same_disk vdi mbr-logical.vdi base.raw
for vmdk in mbr-logical.vmdk mbr-logical-stream.vmdk mbr-logical-flat.vmdk mbr-logical-splitflat.vmdk; do
    same_disk vmdk "$vmdk" base.raw
done

# A disk just over 2 GiB, so the split image has two extent files: mbr-logical at its
# start and 2 MiB of 0x5a across the 2 GiB boundary where the first extent ends.
truncate -s 2100M big.raw
dd if=base.raw of=big.raw conv=notrunc status=none
qemu-io -f raw -c "write -P 0x5a 2047M 2M" big.raw >/dev/null
qemu-img convert -f raw -O vmdk -o subformat=twoGbMaxExtentSparse big.raw mbr-logical-split.vmdk
same_disk vmdk mbr-logical-split.vmdk big.raw
[ -f mbr-logical-split-s002.vmdk ] || die "the split image has fewer than two extents"

# The chain: mbr-logical.vhd <- chain-middle.vhd <- chain-child.vhd. Each level's
# writes are made by qemu-io on a raw copy of its parent's disk; the builder stores
# exactly the written sectors and marks them in the block's sector bitmap.
chain_raws
python3 "$here/make-vhd-chain.py" mbr-logical.vhd middle.raw chain-middle.vhd \
    51200:4096 14679040:10240
python3 "$here/make-vhd-chain.py" chain-middle.vhd child.raw chain-child.vhd \
    53248:4096 16777216:4096 35840000:5120

say "packing"
for file in mbr-logical.vdi mbr-logical.vmdk mbr-logical-stream.vmdk mbr-logical-flat.vmdk \
            mbr-logical-flat-flat.vmdk mbr-logical-splitflat.vmdk mbr-logical-splitflat-f001.vmdk \
            mbr-logical-split.vmdk mbr-logical-split-s001.vmdk \
            mbr-logical-split-s002.vmdk chain-middle.vhd chain-child.vhd; do
    pack "$file"
done
{
    echo "$(sha256sum <base.raw | cut -d' ' -f1)  mbr-logical"
    echo "$(sha256sum <big.raw | cut -d' ' -f1)  mbr-logical-split"
    echo "$(sha256sum <middle.raw | cut -d' ' -f1)  chain-middle"
    echo "$(sha256sum <child.raw | cut -d' ' -f1)  chain-child"
} >"$expect/containers.sha256"
vmdk_chain base.raw
vhdx_fixtures
qcow2_fixtures
e01_fixtures
split_fixtures
say "done"
