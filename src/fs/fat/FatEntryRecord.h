// One kept directory slot of a FAT16 or FAT32 volume, linked into the folder tree.
#pragma once

#include <cstdint>
#include <string>

#include "fs/RecordLinks.h"

namespace quillon {

struct FatEntryRecord {
    std::uint8_t attribute = 0;
    std::uint8_t creationTenths = 0;
    std::uint16_t creationTime = 0;
    std::uint16_t creationDate = 0;
    std::uint16_t accessDate = 0;
    std::uint16_t firstClusterHigh = 0;
    std::uint16_t writeTime = 0;
    std::uint16_t writeDate = 0;
    std::uint16_t firstClusterLow = 0;
    std::uint32_t size = 0;
    std::uint8_t deleted = 0;       // 1: the slot, or its long name, began with 0xE5
    std::u16string name;
    std::int32_t parentIndex = 0;   // the parent folder's record; 0 is the root
    std::int32_t ownIndex = 0;
    std::int32_t firstChild = kNoRecord;
    std::int32_t nextSibling = kNoRecord;

    bool isFolder() const { return (attribute & 0x10) && attribute != 0x0F; }
    bool isDeleted() const { return deleted == 1; }
    bool isVolumeLabel() const { return (attribute & 0x08) && !isFolder(); }
    std::uint32_t firstCluster() const { return (std::uint32_t{firstClusterHigh} << 16) | firstClusterLow; }
};

inline std::uint32_t firstClusterOf(const FatEntryRecord& record) { return record.firstCluster(); }

}  // namespace quillon
