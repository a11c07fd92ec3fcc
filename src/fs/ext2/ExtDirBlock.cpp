// The entries of one ext directory block, live and deleted.
#include "fs/ext2/ExtDirBlock.h"

namespace quillon {

namespace {

// Example: 13 becomes 16, and 16 stays 16.
std::size_t roundUp4(std::size_t value) { return (value + 3) & ~std::size_t{3}; }

struct RawEntry {
    std::uint32_t inode = 0;
    std::size_t length = 0;
    std::size_t nameLength = 0;
    std::uint8_t fileType = 0;
};

RawEntry rawEntry(ByteView block, std::size_t offset, bool fileTypes) {
    RawEntry entry;
    entry.inode = block.le32(offset);
    entry.length = block.le16(offset + 4);
    // Without file types, bytes 6 and 7 together hold a 16-bit name length and fileType stays 0.
    entry.nameLength = fileTypes ? block.u8(offset + 6) : block.le16(offset + 6);
    entry.fileType = fileTypes ? block.u8(offset + 7) : 0;
    return entry;
}

bool plausibleName(ByteView block, std::size_t offset, std::size_t length) {
    // Rejects empty names and names that run past the block; the loop then rejects any name
    // holding a NUL or '/'.
    if (length == 0 || !block.has(offset, length)) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = block.u8(offset + i);
        if (c == 0 || c == '/') return false;
    }
    return true;
}

// Deleted entries in [from, to): a removed name leaves its bytes behind when the
// entry before it grows over it.
void scanSlack(ByteView block, std::size_t from, std::size_t to, bool fileTypes, std::uint32_t inodeCount,
               std::vector<ExtDirEntry>& out) {
    // Starts on a 4-byte boundary and slides 4 bytes past anything implausible. An accepted entry
    // with a 5-byte name needs 13 bytes, so the scan resumes 16 bytes on.
    for (std::size_t at = roundUp4(from); at + 8 <= to;) {
        const RawEntry entry = rawEntry(block, at, fileTypes);
        const std::size_t needed = 8 + entry.nameLength;
        // A file type above 7 disqualifies a candidate only when the volume uses file types.
        const bool plausible = entry.inode != 0 && entry.inode <= inodeCount && entry.length >= needed &&
                               at + needed <= to && (!fileTypes || entry.fileType <= 7) &&
                               plausibleName(block, at + 8, entry.nameLength);
        if (!plausible) {
            at += 4;
            continue;
        }
        out.push_back({entry.inode, entry.fileType, std::string(block.bytes(at + 8, entry.nameLength)), true});
        at += roundUp4(needed);
    }
}

}  // namespace

bool isExtIndexNode(ByteView block, std::uint64_t logicalBlock) {
    // The folder's first block always counts as an index node. Any other block counts only when
    // its inode word is zero and its 16-bit length equals the block size.
    return logicalBlock == 0 || (block.le32(0) == 0 && block.le16(4) == block.size());
}

std::vector<ExtDirEntry> parseExtDirBlock(ByteView block, bool fileTypes, std::uint32_t inodeCount, bool withSlack) {
    std::vector<ExtDirEntry> entries;
    for (std::size_t offset = 0; offset + 8 <= block.size();) {
        const RawEntry entry = rawEntry(block, offset, fileTypes);
        // A length that cannot be ends the block: the rest is not trusted.
        if (entry.length < 8 || entry.length > block.size() - offset || entry.nameLength > entry.length - 8) break;
        if (entry.inode != 0 && entry.inode <= inodeCount && entry.nameLength > 0)
            entries.push_back(
                {entry.inode, entry.fileType, std::string(block.bytes(offset + 8, entry.nameLength)), false});
        // A live entry uses its rounded real size. An empty one (inode 0) uses nothing, leaving
        // its whole length as slack.
        const std::size_t used = entry.inode != 0 ? roundUp4(8 + entry.nameLength) : 0;
        // Only slack of more than 8 bytes is scanned. Length 40 with a 5-byte name uses 16, so
        // bytes 16 to 40 of the entry are searched.
        if (withSlack && entry.length > used + 8) scanSlack(block, offset + used, offset + entry.length, fileTypes, inodeCount, entries);
        // A length of at least 8 was checked above, so the offset always advances.
        offset += entry.length;
    }
    return entries;
}

}  // namespace quillon
