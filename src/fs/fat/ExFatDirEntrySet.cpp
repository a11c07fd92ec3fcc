// Decoding exFAT entry sets from a directory's bytes.
#include "fs/fat/ExFatDirEntrySet.h"

namespace quillon {

namespace {

// Each test accepts the in-use type and the same type with bit 7 clear, so entries left by deleted
// files still decode.
bool isStream(std::uint8_t type) { return type == 0xC0 || type == 0x40; }
bool isName(std::uint8_t type) { return type == 0xC1 || type == 0x41; }

}  // namespace

bool isExFatFileEntry(std::uint8_t type) { return type == 0x85 || type == 0x05; }

std::optional<ExFatSetAt> decodeExFatSet(ByteView directory, std::size_t offset) {
    const ByteView file = directory.sub(offset, kExFatEntrySize);
    // Near the end of the buffer, sub can give fewer than 32 bytes; a short view, or a first byte
    // that is not a File type, yields nullopt.
    if (file.size() != kExFatEntrySize || !isExFatFileEntry(file.u8(0))) return std::nullopt;
    ExFatSetAt set;
    ExFatEntryRecord& record = set.record;
    record.entryType = file.u8(0);
    record.attributes = file.le16(4);
    record.createTimestamp = file.le32(8);
    record.modifyTimestamp = file.le32(12);
    record.accessTimestamp = file.le32(16);
    record.create10ms = file.u8(20);
    record.modify10ms = file.u8(21);
    record.createUtcOffset = file.u8(22);
    record.modifyUtcOffset = file.u8(23);
    record.accessUtcOffset = file.u8(24);

    std::size_t at = offset + kExFatEntrySize;
    const ByteView stream = directory.sub(at, kExFatEntrySize);
    // Without a stream extension, the set still comes back with one entry: the stream fields stay
    // zero and the name stays empty.
    if (stream.size() != kExFatEntrySize || !isStream(stream.u8(0))) return set;
    record.streamType = stream.u8(0);
    record.secondaryFlags = stream.u8(1);
    record.nameLength = stream.u8(3);
    record.validDataLength = stream.le64(8);
    record.firstCluster = stream.le32(20);
    record.dataLength = stream.le64(24);
    at += kExFatEntrySize;
    ++set.entries;

    // Each name entry holds 15 characters, up to its first zero.
    for (std::size_t piece = 0; piece < kExFatMaxNameEntries; ++piece, at += kExFatEntrySize) {
        const ByteView name = directory.sub(at, kExFatEntrySize);
        // Name entries end at the first entry that is not a name type or is cut short by the
        // buffer's end, and there are at most 17 of them.
        if (name.size() != kExFatEntrySize || !isName(name.u8(0))) break;
        for (std::size_t i = 0; i < 15; ++i) {
            const char16_t c = static_cast<char16_t>(name.le16(2 + 2 * i));
            // A zero ends only this entry's characters. The name's length comes from these zeros,
            // not from nameLength.
            if (c == 0) break;
            record.name += c;
        }
        // A File, a Stream and two name entries give entries 4, so the set spans 128 bytes.
        ++set.entries;
    }
    return set;
}

}  // namespace quillon
