// A folder's $I30 index entry, and the entries of deleted names that the unused space
// of its index records (and of the folder's own MFT record) still holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

struct NtfsIndexEntry {
    static constexpr std::uint64_t kUnknownRecord = UINT64_MAX;

    std::uint64_t recordNumber = 0;  // 0: file reference, low 48 bits; kUnknownRecord when lost
    std::uint16_t sequence = 0;      //    and its top 16 bits
    std::uint16_t length = 0;        // 8
    // The key, a copy of the file's $FILE_NAME, from 0x10:
    std::uint64_t parentRecord = 0;  // +0x00, low 48 bits
    std::uint64_t created = 0;       // +0x08, FILETIME
    std::uint64_t modified = 0;      // +0x10
    std::uint64_t accessed = 0;      // +0x20
    std::uint64_t realSize = 0;      // +0x30
    std::uint32_t fileAttributes = 0;  // +0x38
    std::uint8_t nameSpace = 0;      // +0x41: 0 POSIX, 1 Win32, 2 DOS, 3 both
    std::u16string name;             // +0x42, length in units at +0x40

    static constexpr std::uint32_t kDirectoryFlag = 0x10000000;

    // An entry with a $FILE_NAME key that fits its stated lengths and names a file:
    // key length 0x42 + the name, entry length a multiple of 8 that holds the key, a
    // name of at least one unit without NUL, a known name space.
    static std::optional<NtfsIndexEntry> parse(ByteView bytes, std::size_t offset);
};

// The unused part of an "INDX" index record whose fix-ups are applied: from its end
// entry (the last 16 bytes of the index node's used length) to its allocated length.
ByteView indexRecordSlack(ByteView indexRecord);
// The unused part of an MFT record (fix-ups applied): from its used size to its
// allocated size. A folder's index root once reached into it.
ByteView mftRecordSlack(ByteView record);

// The entries found at 8-byte steps of `slack` that name `folderRecord` as their
// parent, in order found. An entry whose start an end entry was written over (the
// last entry of a record, once removed) keeps its name, sizes and times after it;
// its file reference is lost (kUnknownRecord).
std::vector<NtfsIndexEntry> slackEntries(ByteView slack, std::uint64_t folderRecord);

}  // namespace quillon
