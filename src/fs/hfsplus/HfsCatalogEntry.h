// One folder or file record of the HFS+ catalog, kept by its catalog node ID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/RecordLinks.h"
#include "fs/hfsplus/HfsStructures.h"

namespace quillon {

struct CatalogEntry {
    static constexpr std::uint16_t kFolder = 1;
    static constexpr std::uint16_t kFile = 2;

    std::uint16_t type = 0;
    std::uint32_t parentId = 0;
    std::uint32_t id = 0;
    std::int32_t firstChild = kNoRecord;  // CNIDs
    std::int32_t nextSibling = kNoRecord;
    std::uint32_t totalBlocks = 0;
    std::u16string name;
    std::uint64_t logicalSize = 0;
    std::vector<HfsExtent> extents;
    // Seconds since 1904-01-01 00:00 UTC; 0 when not set.
    std::uint32_t createDate = 0;
    std::uint32_t contentModDate = 0;
    std::uint32_t accessDate = 0;
    std::uint16_t fileMode = 0;
    std::uint8_t ownerFlags = 0;          // BSD owner flags: 0x20, the content is compressed
    HfsFork resourceFork;                 // files only; where compressed content may lie

    static constexpr std::uint8_t kCompressedFlag = 0x20;
    static constexpr std::uint16_t kTypeMask = 0xF000;
    static constexpr std::uint16_t kSymbolicLink = 0xA000;

    bool isFolder() const { return type == kFolder; }
    bool isCompressed() const { return type == kFile && (ownerFlags & kCompressedFlag); }
    bool isLink() const { return type == kFile && (fileMode & kTypeMask) == kSymbolicLink; }
};

}  // namespace quillon
