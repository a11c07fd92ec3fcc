// Decoding exFAT entry sets from a directory's bytes: a File entry (0x85, deleted
// 0x05), its Stream Extension (0xC0/0x40) and its File Name entries (0xC1/0x41).
#pragma once

#include <cstdint>
#include <optional>

#include "base/ByteView.h"
#include "fs/fat/ExFatEntryRecord.h"

namespace quillon {

struct ExFatSetAt {
    ExFatEntryRecord record;
    std::size_t entries = 1;  // directory entries the set takes
};

constexpr std::size_t kExFatEntrySize = 32;
constexpr std::size_t kExFatMaxNameEntries = 17;  // 255 characters

bool isExFatFileEntry(std::uint8_t type);

// The set whose File entry is at `offset`, reading nothing beyond the bytes.
std::optional<ExFatSetAt> decodeExFatSet(ByteView directory, std::size_t offset);

}  // namespace quillon
