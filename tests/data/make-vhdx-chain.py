#!/usr/bin/env python3
"""Writes a differencing VHDX over PARENT.

usage: make-vhdx-chain.py PARENT.vhdx CHILD.raw CHILD.vhdx [--full BLOCK]... OFFSET:LENGTH...

CHILD.raw is the child's whole virtual disk; the OFFSET:LENGTH byte ranges (whole
sectors) are the ones written since the parent. A block holding written sectors is
stored partially present: only the written sectors are set in its chunk's sector
bitmap, and every other sector of the block is filled with 0xEE, so a reader that
ignores the bitmap reads garbage. A block named with --full is stored fully present,
all of it copied from CHILD.raw.

Layout, 1 MiB aligned: file identifier, headers and region tables in the first MiB,
an empty 1 MiB log, the metadata region, the BAT, then payload blocks and the sector
bitmap block. Block size 1 MiB, 512-byte logical sectors. The parent locator names
the parent relative to the child (".\\NAME") and by a Windows absolute path that does
not exist here, and links it by the data write GUID of the parent's current header.
"""
import os
import struct
import sys
import uuid

MIB = 1 << 20
KIB = 1 << 10
BLOCK = MIB
SECTOR = 512
CHUNK_RATIO = (1 << 23) * SECTOR // BLOCK

BAT_REGION = "2DC27766-F623-4200-9D64-115E9BFD4A08"
METADATA_REGION = "8B7CA206-4790-4B9A-B8FE-575F050F886E"
FILE_PARAMETERS = "CAA16737-FA36-4D43-B3B6-33F0AA44E76B"
VIRTUAL_DISK_SIZE = "2FA54224-CD1B-4876-B211-5DBED83BF4B8"
VIRTUAL_DISK_ID = "BECA12AB-B2E6-4523-93EF-C309E000C746"
LOGICAL_SECTOR_SIZE = "8141BF1D-A96F-4709-BA47-F233A8FAAB5F"
PHYSICAL_SECTOR_SIZE = "CDA348C7-445D-4471-9CC9-E9885251C556"
PARENT_LOCATOR = "A8D35F2D-B30B-454D-ABF7-D3D84834AB0C"
VHDX_LOCATOR_TYPE = "B04AEFB7-D19E-4A81-B789-25B8E9445913"

FULLY_PRESENT = 6
PARTIALLY_PRESENT = 7
SECTOR_BITMAP_PRESENT = 6


def crc32c(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


def guid(text):
    return uuid.UUID(text).bytes_le


def with_checksum(data, at=4):
    struct.pack_into("<I", data, at, 0)
    struct.pack_into("<I", data, at, crc32c(bytes(data)))
    return data


def parent_data_write_guid(path):
    """The data write GUID of the parent's current header (the higher sequence)."""
    best = None
    with open(path, "rb") as f:
        if f.read(8) != b"vhdxfile":
            sys.exit(f"{path}: not a VHDX")
        for offset in (64 * KIB, 128 * KIB):
            f.seek(offset)
            header = bytearray(f.read(4 * KIB))
            stored = struct.unpack_from("<I", header, 4)[0]
            if header[:4] != b"head" or with_checksum(bytearray(header))[4:8] != struct.pack("<I", stored):
                continue
            sequence = struct.unpack_from("<Q", header, 8)[0]
            if best is None or sequence > best[0]:
                best = (sequence, bytes(header[32:48]))
    if best is None:
        sys.exit(f"{path}: no intact header")
    return uuid.UUID(bytes_le=best[1])


def header(sequence, file_write, data_write):
    data = bytearray(4 * KIB)
    data[0:4] = b"head"
    struct.pack_into("<Q16s16s16sHHIQ", data, 8, sequence, file_write, data_write, bytes(16), 0, 1, MIB, MIB)
    return with_checksum(data)


def region_table(bat_offset, bat_length, metadata_offset):
    data = bytearray(64 * KIB)
    data[0:4] = b"regi"
    struct.pack_into("<I", data, 8, 2)
    struct.pack_into("<16sQII", data, 16, guid(BAT_REGION), bat_offset, bat_length, 1)
    struct.pack_into("<16sQII", data, 48, guid(METADATA_REGION), metadata_offset, MIB, 1)
    return with_checksum(data)


def parent_locator(entries):
    head = bytearray(20)
    head[0:16] = guid(VHDX_LOCATOR_TYPE)
    struct.pack_into("<H", head, 18, len(entries))
    table = bytearray()
    strings = bytearray()
    start = 20 + 12 * len(entries)
    for key, value in entries:
        key_bytes = key.encode("utf-16-le")
        value_bytes = value.encode("utf-16-le")
        key_at = start + len(strings)
        strings += key_bytes
        value_at = start + len(strings)
        strings += value_bytes
        table += struct.pack("<IIHH", key_at, value_at, len(key_bytes), len(value_bytes))
    return bytes(head + table + strings)


def metadata(size, disk_id, locator):
    items = [
        (FILE_PARAMETERS, struct.pack("<II", BLOCK, 2), 4),  # has parent; required
        (VIRTUAL_DISK_SIZE, struct.pack("<Q", size), 6),  # virtual disk, required
        (VIRTUAL_DISK_ID, disk_id, 6),
        (LOGICAL_SECTOR_SIZE, struct.pack("<I", SECTOR), 6),
        (PHYSICAL_SECTOR_SIZE, struct.pack("<I", 4096), 6),
        (PARENT_LOCATOR, locator, 4),
    ]
    data = bytearray(MIB)
    data[0:8] = b"metadata"
    struct.pack_into("<H", data, 10, len(items))
    at = 64 * KIB
    for i, (item, value, flags) in enumerate(items):
        struct.pack_into("<16sIII", data, 32 + 32 * i, guid(item), at, len(value), flags)
        data[at:at + len(value)] = value
        at += (len(value) + 7) // 8 * 8
    return data


def main():
    args = sys.argv[1:]
    full = set()
    while "--full" in args:
        i = args.index("--full")
        full.add(int(args[i + 1]))
        del args[i:i + 2]
    parent, raw, child = args[:3]
    written = {}
    for written_range in args[3:]:
        offset, length = (int(x) for x in written_range.split(":"))
        assert offset % SECTOR == 0 and length % SECTOR == 0
        for sector in range(offset // SECTOR, (offset + length) // SECTOR):
            written.setdefault(sector * SECTOR // BLOCK, set()).add(sector)

    size = os.path.getsize(raw)
    blocks = (size + BLOCK - 1) // BLOCK
    chunks = (blocks + CHUNK_RATIO - 1) // CHUNK_RATIO
    entries = chunks * (CHUNK_RATIO + 1)
    bat_length = (entries * 8 + MIB - 1) // MIB * MIB

    name = os.path.basename(parent)
    linkage = parent_data_write_guid(parent)
    # Fixed identifiers derived from the names keep reruns stable.
    own = lambda what: uuid.uuid5(uuid.NAMESPACE_URL, f"quillon-fixture:{os.path.basename(child)}:{what}").bytes_le
    locator = parent_locator([
        ("parent_linkage", "{" + str(linkage).upper() + "}"),
        ("relative_path", ".\\" + name),
        ("absolute_win32_path", "C:\\Quillon fixtures\\" + name),
    ])

    log_offset, metadata_offset, bat_offset = MIB, 2 * MIB, 3 * MIB
    next_free = bat_offset + bat_length
    bat = [0] * entries
    body = []  # (file offset, bytes)
    bitmap = bytearray(MIB)
    with open(raw, "rb") as disk:
        for block in sorted(set(written) | full):
            disk.seek(block * BLOCK)
            source = disk.read(BLOCK).ljust(BLOCK, b"\0")
            if block in full:
                data = source
                state = FULLY_PRESENT
            else:
                data = bytearray(b"\xee" * BLOCK)
                for sector in written[block]:
                    k = sector - block * BLOCK // SECTOR
                    data[k * SECTOR:(k + 1) * SECTOR] = source[k * SECTOR:(k + 1) * SECTOR]
                    bitmap[sector // 8] |= 1 << (sector % 8)
                state = PARTIALLY_PRESENT
            bat[block + block // CHUNK_RATIO] = state | (next_free // MIB) << 20
            body.append((next_free, bytes(data)))
            next_free += BLOCK
    bat[CHUNK_RATIO] = SECTOR_BITMAP_PRESENT | (next_free // MIB) << 20
    body.append((next_free, bytes(bitmap)))
    next_free += MIB

    with open(child, "wb") as out:
        identifier = bytearray(64 * KIB)
        identifier[0:8] = b"vhdxfile"
        identifier[8:8 + 30] = "quillon fixture".encode("utf-16-le")
        out.write(identifier)
        out.write(header(1, own("file"), own("data")).ljust(64 * KIB, b"\0"))
        out.write(header(2, own("file"), own("data")).ljust(64 * KIB, b"\0"))
        out.write(region_table(bat_offset, bat_length, metadata_offset))
        out.write(region_table(bat_offset, bat_length, metadata_offset))
        out.seek(metadata_offset)
        out.write(metadata(size, own("disk"), locator))
        out.seek(bat_offset)
        out.write(struct.pack("<%dQ" % entries, *bat).ljust(bat_length, b"\0"))
        for offset, data in body:
            out.seek(offset)
            out.write(data)
        out.truncate(next_free)
    assert log_offset == MIB


if __name__ == "__main__":
    main()
