#!/bin/sh
# Puts the mbr-logical disk into every other container format the readers take, so
# each reader can be checked against the same disk: VDI and VMDK by qemu-img, a
# two-level differencing VHD chain by make-vhd-chain.py (no tool on Linux writes
# one), a two-level VMDK snapshot chain by qemu-img. Run by make-fixtures.sh after it
# has written images/; runs on its own too (no root needed). Needs qemu-utils,
# xz-utils, python3.
#
#   make-container-fixtures.sh              every container
#   make-container-fixtures.sh vmdk-chain   only the VMDK snapshot chain, over the
#                                           mbr-logical.vmdk already in images/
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

if [ "${1:-}" = vmdk-chain ]; then
    say "the VMDK chain over images/mbr-logical.vmdk.xz"
    xz -dc "$images/mbr-logical.vmdk.xz" >mbr-logical.vmdk
    qemu-img convert -f vmdk -O raw mbr-logical.vmdk base.raw
    vmdk_chain base.raw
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
cp base.raw middle.raw
qemu-io -f raw -c "write -P 0x11 51200 4096" -c "write -P 0x22 14679040 10240" middle.raw >/dev/null
cp middle.raw child.raw
qemu-io -f raw -c "write -P 0x33 53248 4096" -c "write -P 0x44 16777216 4096" \
        -c "write -P 0x55 35840000 5120" child.raw >/dev/null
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
say "done"
