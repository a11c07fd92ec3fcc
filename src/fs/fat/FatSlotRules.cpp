// Which slots found anywhere on a damaged FAT16 or FAT32 volume are directory entries.
#include "fs/fat/FatSlotRules.h"

#include <cstddef>
#include <initializer_list>

#include "fs/fat/FatDirEntry.h"

namespace quillon {

namespace {

// Linear membership test over a short literal set.
bool oneOf(std::uint8_t value, std::initializer_list<std::uint8_t> set) {
    for (const std::uint8_t member : set)
        if (value == member) return true;
    return false;
}

// The characters a name may begin with. L1: letters, digits, "[", "_" and "`"; L2:
// letters and digits; L3 (FAT16): letters, digits and "[".
bool inL1(std::uint8_t c) { return (c >= 0x41 && c <= 0x5B) || (c >= 0x5F && c <= 0x7A) || (c >= 0x30 && c <= 0x39); }
bool inL2(std::uint8_t c) { return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0x30 && c <= 0x39); }
bool inL3(std::uint8_t c) { return (c >= 0x41 && c <= 0x5B) || (c >= 0x61 && c <= 0x7A) || (c >= 0x30 && c <= 0x39); }

// DOS date: day in bits 0-4, month in bits 5-8; the year is not checked, and day 31 passes in any
// month. 0x0021 is day 1, month 1.
bool validDate(std::uint16_t date) {
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    return day >= 1 && month >= 1 && month <= 12;
}

// DOS time: hours in bits 11-15 below 24, minutes in bits 5-10 below 60, two-second units in bits
// 0-4 below 30. 0x0000 passes here; only stampsSet rejects it.
bool validTime(std::uint16_t time) { return (time >> 11) < 24 && ((time >> 5) & 0x3F) < 60 && (time & 0x1F) < 30; }

bool stampsValid(const FatDirEntry& entry) {
    return validDate(entry.writeDate) && validDate(entry.creationDate) && validDate(entry.accessDate) &&
           validTime(entry.creationTime) && validTime(entry.writeTime);
}

// Every stamp set. Creation tenths count 10 ms steps (0-199); 0 is a real value, and
// the one mtools always writes.
bool stampsSet(const FatDirEntry& entry) {
    return entry.accessDate != 0 && entry.creationDate != 0 && entry.creationTime != 0 && entry.writeTime != 0 &&
           entry.writeDate != 0 && entry.creationTenths < 200;
}

// The directory bit alone or with read-only, hidden or system, or together with archive.
bool isFolderAttribute(std::uint8_t a) { return oneOf(a, {0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x30}); }

// Name bytes from `from` to the end of the 11-byte short name are all spaces.
bool blankFrom(ByteView slot, std::size_t from) {
    for (std::size_t i = from; i < 11; ++i)
        if (slot.u8(i) != ' ') return false;
    return true;
}

}  // namespace

bool fat32ScanAccepts(ByteView slot, std::uint64_t clusterLimit) {
    // The attribute byte is checked against a whitelist first, so most slots are rejected before
    // parsing.
    const std::uint8_t a = slot.u8(11);
    if (!oneOf(a, {0x0F, 0x10, 0x20, 0x12, 0x15, 0x30, 0x16, 0x11, 0x14})) return false;
    const std::uint8_t b0 = slot.u8(0);
    const std::uint8_t b1 = slot.u8(1);
    // A long-name piece is judged by byte 1, the low byte of its first character, since byte 0 is
    // its sequence number; bytes 12 and 26 must be zero.
    if (a == FatDirEntry::kLongName)
        return (inL1(b1) || oneOf(b1, {0x20, '~', ',', '.', ')', 0xE5})) && slot.u8(12) == 0 && slot.u8(26) == 0;
    const FatDirEntry entry = FatDirEntry::parse(slot);
    const std::uint32_t cluster = entry.firstCluster();
    // Shared by folders and files: a first cluster that is nonzero and in range, every stamp set
    // and every stamp valid.
    const bool common = cluster != 0 && cluster < clusterLimit && stampsSet(entry) && stampsValid(entry);
    if (isFolderAttribute(a))
        return (inL1(b0) || oneOf(b0, {0xE5, '~', '$'})) && (inL1(b1) || oneOf(b1, {0x20, '~', '.', ')', 0xE5})) &&
               (b0 == 0xE5 || entry.size == 0) && common;
    // Files take only attribute 0x20, byte 12 must be 0x00 or 0x18, and the size must be nonzero,
    // so empty files are rejected.
    return a == 0x20 && (inL1(b0) || oneOf(b0, {0xE5, '~'})) && (inL1(b1) || oneOf(b1, {0x20, '~', '.', 0xE5})) &&
           oneOf(slot.u8(12), {0x00, 0x18}) && common && entry.size != 0;
}

bool fat16ScanAccepts(ByteView slot, std::uint64_t clusterLimit) {
    const std::uint8_t a = slot.u8(11);
    // Unlike FAT32, 0x26 is also taken as a file attribute.
    if (!oneOf(a, {0x0F, 0x10, 0x20, 0x12, 0x15, 0x30, 0x16, 0x11, 0x14, 0x26})) return false;
    const std::uint8_t b0 = slot.u8(0);
    const std::uint8_t b1 = slot.u8(1);
    if (a == FatDirEntry::kLongName)
        return (inL3(b1) || oneOf(b1, {0x20, '~', '.', ')', 0xE5}) || (b0 != 0xE5 && b1 == '_')) &&
               slot.u8(12) == 0 && slot.u8(26) == 0;
    const FatDirEntry entry = FatDirEntry::parse(slot);
    const std::uint32_t cluster = entry.firstCluster();
    const bool secondValid = inL3(b1) || oneOf(b1, {0x20, '~', '.', ')', 0xE5});
    if (isFolderAttribute(a)) {
        const bool live = b0 != 0xE5;
        // Stamps need only be valid, not set; a deleted folder skips the size and cluster tests,
        // while a live one needs size 0 and a cluster in range.
        return (inL3(b0) || oneOf(b0, {0xE5, '~', '$'})) && secondValid && stampsValid(entry) &&
               (!live || (entry.size == 0 && cluster != 0 && cluster < clusterLimit));
    }
    // A file's cluster may be 0 and its size is not checked, so empty files pass here.
    return (a == 0x20 || a == 0x26) && (inL3(b0) || oneOf(b0, {0xE5, '~'})) && secondValid &&
           oneOf(slot.u8(12), {0x00, 0x18}) && cluster < clusterLimit && stampsValid(entry);
}

bool zeroBytes(ByteView view, std::size_t from, std::size_t to) {
    // Bytes from `from` up to, but not including, `to` are zero. The view must also hold the whole
    // range, so a slot cut short by the end of the view fails.
    for (std::size_t i = from; i < to; ++i)
        if (view.u8(i) != 0) return false;
    return view.has(from, to - from);
}

std::size_t exFatScanAccepts(ByteView entries) {
    constexpr std::size_t kEntry = 32;
    const ByteView file = entries.sub(0, kEntry);
    // File: attributes (4), reserved (6-7, 25-31).
    if (!oneOf(file.u8(0), {0x85, 0x05}) || !oneOf(file.u8(4), {0x10, 0x11, 0x12, 0x13, 0x15, 0x20, 0x30}) ||
        !zeroBytes(file, 6, 8) || !zeroBytes(file, 25, 32))
        return 0;
    // Stream Extension: flags (1), reserved (2, 6-7, 16-19), name length (3).
    const ByteView stream = entries.sub(kEntry, kEntry);
    // 0xC0 or 0x40 is a live or deleted Stream Extension; flags must be 1 or 3.
    if (!oneOf(stream.u8(0), {0xC0, 0x40}) || stream.u8(2) != 0 || !zeroBytes(stream, 6, 8) ||
        !zeroBytes(stream, 16, 20) || !oneOf(stream.u8(1), {1, 3}))
        return 0;
    const std::size_t nameLength = stream.u8(3);
    if (nameLength == 0) return 0;
    // A File Name entry holds 15 characters, rounded up: a length of 16 needs 2 entries, and 4
    // entries are returned.
    const std::size_t names = (nameLength + 14) / 15;
    for (std::size_t i = 0; i < names; ++i) {
        const ByteView name = entries.sub((2 + i) * kEntry, kEntry);
        // The size test rejects a set that runs past the end of `entries`.
        if (!oneOf(name.u8(0), {0xC1, 0x41}) || name.u8(1) > 3 || name.size() != kEntry) return 0;
    }
    return 2 + names;
}

bool isExFatRootMarker(ByteView entry) { return entry.u8(0) == 0x83 && zeroBytes(entry, 24, 32); }

bool isFat32RootMarker(ByteView slot) {
    const std::uint8_t a = slot.u8(11);
    // Long-name slots are rejected; the slot must be a volume label or spell "RECYCLE" from byte 1
    // on, so that byte 0 can be "$".
    if (a == FatDirEntry::kLongName || !(a == FatDirEntry::kVolumeLabel || slot.matches(1, "RECYCLE"))) return false;
    const std::uint8_t b0 = slot.u8(0);
    const std::uint8_t b1 = slot.u8(1);
    // Byte 28, the low byte of the size, must be zero.
    return (inL2(b0) || oneOf(b0, {0xE5, '~', '$'})) && (inL2(b1) || oneOf(b1, {0x20, '~', '.', ')', 0xE5})) &&
           oneOf(slot.u8(12), {0x00, 0x18}) && slot.u8(28) == 0;
}

std::optional<std::int64_t> clusterOriginOfDotPair(ByteView twoSlots, std::int64_t position,
                                                   std::int64_t bytesPerCluster) {
    const ByteView dot = twoSlots.sub(0, FatDirEntry::kSize);
    const ByteView dotDot = twoSlots.sub(FatDirEntry::kSize, FatDirEntry::kSize);
    const bool pair = dot.u8(0) == '.' && blankFrom(dot, 1) && dotDot.matches(0, "..") && blankFrom(dotDot, 2) &&
                      (dot.u8(11) & 0x10) && (dotDot.u8(11) & 0x10) && dot.u8(11) != FatDirEntry::kLongName &&
                      dotDot.u8(11) != FatDirEntry::kLongName;
    // The "." slot must lie on a 512-byte boundary, and the cluster size must be positive.
    if (!pair || position % 512 != 0 || bytesPerCluster <= 0) return std::nullopt;
    const std::uint32_t cluster = FatDirEntry::parse(dot).firstCluster();
    // Data clusters are numbered from 2, so lower values give no origin.
    if (cluster < 2) return std::nullopt;
    // For a "." slot at byte 1,056,768 naming cluster 5 with 4096-byte clusters, the origin is
    // 1,056,768 − 3 × 4096 = 1,044,480.
    const std::int64_t origin = position - (static_cast<std::int64_t>(cluster) - 2) * bytesPerCluster;
    // A negative origin would lie before the volume, so it is rejected.
    if (origin < 0) return std::nullopt;
    return origin;
}

}  // namespace quillon
