// A folder's $I30 index entry, and the deleted names left in unused index space.
#include "fs/ntfs/NtfsIndexEntry.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr std::uint64_t kReferenceMask = 0xFFFFFFFFFFFFull;
constexpr std::size_t kKeyStart = 0x10;
constexpr std::size_t kKeyFixedPart = 0x42;

// The part of a record from `used` to `allocated` (both counted from `base`), within it.
ByteView unusedPart(ByteView record, std::size_t base, std::uint32_t used, std::uint32_t allocated) {
    const std::size_t start = base + used;
    const std::size_t end = std::min<std::size_t>(base + std::size_t{allocated}, record.size());
    if (!record.ok() || start >= end) return {};
    return record.sub(start, end - start);
}

}  // namespace

std::optional<NtfsIndexEntry> NtfsIndexEntry::parse(ByteView bytes, std::size_t offset) {
    if (!bytes.has(offset, kKeyStart + kKeyFixedPart)) return std::nullopt;
    NtfsIndexEntry entry;
    const std::uint64_t reference = bytes.le64(offset);
    entry.recordNumber = reference & kReferenceMask;
    entry.sequence = static_cast<std::uint16_t>(reference >> 48);
    entry.length = bytes.le16(offset + 8);
    const std::uint16_t keyLength = bytes.le16(offset + 10);
    const std::size_t key = offset + kKeyStart;
    const std::uint8_t nameLength = bytes.u8(key + 0x40);
    entry.nameSpace = bytes.u8(key + 0x41);
    if (nameLength == 0 || entry.nameSpace > 3 || keyLength != kKeyFixedPart + 2u * nameLength ||
        entry.length % 8 != 0 || entry.length < kKeyStart + keyLength || !bytes.has(offset, entry.length))
        return std::nullopt;
    entry.parentRecord = bytes.le64(key) & kReferenceMask;
    entry.created = bytes.le64(key + 0x08);
    entry.modified = bytes.le64(key + 0x10);
    entry.accessed = bytes.le64(key + 0x20);
    entry.realSize = bytes.le64(key + 0x30);
    entry.fileAttributes = bytes.le32(key + 0x38);
    entry.name = bytes.utf16le(key + kKeyFixedPart, nameLength);
    if (entry.name.find(u'\0') != std::u16string::npos) return std::nullopt;
    return entry;
}

// Index node header at 0x18: entries offset, used length, allocated length. The node's
// own end entry, the last 16 bytes used, is taken too: it lies over the start of the
// last entry removed.
ByteView indexRecordSlack(ByteView indexRecord) {
    if (!indexRecord.matches(0, "INDX")) return {};
    const std::uint32_t used = indexRecord.le32(0x1C);
    const std::uint32_t endEntry = used >= indexRecord.le32(0x18) + kKeyStart ? used - kKeyStart : used;
    return unusedPart(indexRecord, 0x18, endEntry, indexRecord.le32(0x20));
}

// Bytes in use at 0x18, bytes allocated at 0x1C.
ByteView mftRecordSlack(ByteView record) {
    if (!record.matches(0, "FILE")) return {};
    return unusedPart(record, 0, record.le32(0x18), record.le32(0x1C));
}

namespace {

// An end entry (no file reference, 16 bytes, no key, flag 2) at `offset` with the key
// of the entry it was written over behind it.
std::optional<NtfsIndexEntry> overwrittenEntry(ByteView bytes, std::size_t offset) {
    if (bytes.le64(offset) != 0 || bytes.le16(offset + 8) != kKeyStart || bytes.le16(offset + 10) != 0 ||
        !(bytes.le32(offset + 12) & 2))
        return std::nullopt;
    // The key as the entry had it: its lengths follow from the name.
    constexpr std::size_t kLongestEntry = kKeyStart + kKeyFixedPart + 2 * 255 + 8;
    const std::size_t available = std::min(bytes.size() - offset, kLongestEntry);
    std::vector<std::uint8_t> rebuilt(bytes.data() + offset, bytes.data() + offset + available);
    const std::size_t keyLength = kKeyFixedPart + 2u * bytes.u8(offset + kKeyStart + 0x40);
    const std::size_t length = (kKeyStart + keyLength + 7) / 8 * 8;
    rebuilt[8] = static_cast<std::uint8_t>(length);
    rebuilt[9] = static_cast<std::uint8_t>(length >> 8);
    rebuilt[10] = static_cast<std::uint8_t>(keyLength);
    rebuilt[11] = static_cast<std::uint8_t>(keyLength >> 8);
    auto entry = NtfsIndexEntry::parse(ByteView(rebuilt.data(), rebuilt.size()), 0);
    if (entry) entry->recordNumber = NtfsIndexEntry::kUnknownRecord;
    return entry;
}

}  // namespace

// An entry is taken where it fits whole; the search goes on after it, or 8 bytes on.
std::vector<NtfsIndexEntry> slackEntries(ByteView slack, std::uint64_t folderRecord) {
    std::vector<NtfsIndexEntry> found;
    for (std::size_t offset = 0; slack.has(offset, kKeyStart + kKeyFixedPart);) {
        auto entry = NtfsIndexEntry::parse(slack, offset);
        if (!entry) entry = overwrittenEntry(slack, offset);
        if (entry && entry->parentRecord == folderRecord && entry->recordNumber != folderRecord) {
            found.push_back(*entry);
            offset += entry->length;
        } else {
            offset += 8;
        }
    }
    return found;
}

}  // namespace quillon
