#!/usr/bin/env python3
"""Writes a differencing VHD over PARENT.

usage: make-vhd-chain.py PARENT.vhd CHILD.raw CHILD.vhd OFFSET:LENGTH...

CHILD.raw is the child's whole virtual disk; the OFFSET:LENGTH byte ranges (whole
sectors) are the ones written since the parent, and only they are stored. Every
other sector of a block the child holds is filled with 0xEE and left clear in the
block's sector bitmap, so a reader that ignores the bitmap reads garbage.

Layout: footer copy at 0, dynamic header at 512, block table at 1536, one 512-byte
locator area per locator, the blocks (bitmap + 2 MiB), the footer. Locators: the
parent's name relative to the child (W2ru) and a Windows absolute path that does
not exist here (W2ku), in that order, as Windows writes them.
"""
import os
import struct
import sys
import uuid

SECTOR = 512
BLOCK_SECTORS = 4096
BLOCK = BLOCK_SECTORS * SECTOR
VHD_EPOCH = 946684800  # 2000-01-01 UTC


def checksum(data):
    return (~sum(data)) & 0xFFFFFFFF


def parent_footer(path):
    with open(path, "rb") as f:
        footer = f.read(SECTOR)
    if footer[:8] != b"conectix":
        sys.exit(f"{path}: no footer copy at offset 0")
    return footer


def main():
    parent, raw, child = sys.argv[1:4]
    ranges = []
    for written_range in sys.argv[4:]:
        offset, length = (int(x) for x in written_range.split(":"))
        assert offset % SECTOR == 0 and length % SECTOR == 0
        ranges.append((offset // SECTOR, length // SECTOR))

    pfooter = parent_footer(parent)
    size = struct.unpack(">Q", pfooter[48:56])[0]
    assert os.path.getsize(raw) == size
    blocks = (size + BLOCK - 1) // BLOCK
    written = {}
    for first, count in ranges:
        for sector in range(first, first + count):
            written.setdefault(sector // BLOCK_SECTORS, set()).add(sector % BLOCK_SECTORS)

    name = os.path.basename(parent)
    # A fixed identifier and time, derived from the names, keep reruns stable.
    unique = uuid.uuid5(uuid.NAMESPACE_URL, "quillon-fixture:" + os.path.basename(child)).bytes
    stamp = 0x2E000000

    locator_texts = [
        (b"W2ru", (".\\" + name).encode("utf-16-le")),
        (b"W2ku", ("C:\\Quillon fixtures\\" + name).encode("utf-16-le")),
    ]
    table_end = 1536 + ((blocks * 4 + SECTOR - 1) // SECTOR) * SECTOR
    locator_at = table_end
    data_at = locator_at + SECTOR * len(locator_texts)

    header = bytearray(1024)
    header[0:8] = b"cxsparse"
    struct.pack_into(">QQIII", header, 8, 0xFFFFFFFFFFFFFFFF, 1536, 0x00010000, blocks, BLOCK)
    header[40:56] = pfooter[68:84]  # the parent's unique id
    struct.pack_into(">I", header, 56, struct.unpack(">I", pfooter[24:28])[0])
    parent_name = name.encode("utf-16-be")
    header[64:64 + len(parent_name)] = parent_name
    for i, (code, text) in enumerate(locator_texts):
        struct.pack_into(">4sIIIQ", header, 576 + 24 * i, code, SECTOR, len(text), 0, locator_at + SECTOR * i)
    struct.pack_into(">I", header, 36, checksum(header))

    footer = bytearray(pfooter)
    struct.pack_into(">IIQI", footer, 8, 2, 0x00010000, SECTOR, stamp)
    footer[28:32] = b"qfix"
    struct.pack_into(">I", footer, 60, 4)  # differencing
    struct.pack_into(">I", footer, 64, 0)
    footer[68:84] = unique
    footer[84] = 0
    struct.pack_into(">I", footer, 64, checksum(footer))

    table = [0xFFFFFFFF] * blocks
    body = bytearray()
    with open(raw, "rb") as disk:
        for block in sorted(written):
            table[block] = (data_at + len(body)) // SECTOR
            bitmap = bytearray(SECTOR)
            data = bytearray(b"\xee" * BLOCK)
            for k in written[block]:
                bitmap[k // 8] |= 0x80 >> (k % 8)
                disk.seek((block * BLOCK_SECTORS + k) * SECTOR)
                data[k * SECTOR:(k + 1) * SECTOR] = disk.read(SECTOR)
            body += bitmap + data

    with open(child, "wb") as out:
        out.write(footer)
        out.write(header)
        out.write(struct.pack(">%dI" % blocks, *table).ljust(table_end - 1536, b"\xff"))
        for _, text in locator_texts:
            out.write(text.ljust(SECTOR, b"\0"))
        out.write(body)
        out.write(footer)


if __name__ == "__main__":
    main()
