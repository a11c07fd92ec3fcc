// One exFAT entry set (File, Stream Extension, File Names), linked into the folder tree.
#pragma once

#include <cstdint>
#include <string>

#include "fs/RecordLinks.h"

namespace quillon {

struct ExFatEntryRecord {
    std::uint8_t entryType = 0;          // 0x85 live, 0x05 deleted
    std::uint16_t attributes = 0;
    std::uint32_t createTimestamp = 0;   // date in the high half, time in the low half
    std::uint32_t modifyTimestamp = 0;
    std::uint32_t accessTimestamp = 0;
    std::uint8_t create10ms = 0;
    std::uint8_t modify10ms = 0;
    std::uint8_t createUtcOffset = 0;    // bit 7: valid; low 7 bits: signed quarter hours
    std::uint8_t modifyUtcOffset = 0;
    std::uint8_t accessUtcOffset = 0;
    std::uint8_t streamType = 0;
    std::uint8_t secondaryFlags = 0;     // bit 1: no FAT chain, the clusters follow one another
    std::uint8_t nameLength = 0;
    std::uint64_t validDataLength = 0;
    std::uint32_t firstCluster = 0;
    std::uint64_t dataLength = 0;
    std::u16string name;
    std::int32_t parentIndex = 0;
    std::int32_t ownIndex = 0;
    std::int32_t firstChild = kNoRecord;
    std::int32_t nextSibling = kNoRecord;

    bool isFolder() const { return attributes & 0x10; }
    bool isDeleted() const { return entryType == 0x05; }
    bool contiguous() const { return secondaryFlags & 0x02; }
    // The volume label has an entry type of its own and never becomes a record.
    bool isVolumeLabel() const { return false; }
};

inline std::uint32_t firstClusterOf(const ExFatEntryRecord& record) { return record.firstCluster; }

}  // namespace quillon
