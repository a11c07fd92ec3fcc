// The VHDX metadata region: a table of items (little-endian) and the items this
// reader uses: file parameters, virtual disk size, logical and physical sector size,
// and a differencing image's parent locator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ByteView.h"
#include "disk/Guid.h"

namespace quillon {

struct VhdxMetadataEntry {
    Guid itemId;               // 0
    std::uint32_t offset = 0;  // 16, from the region's start
    std::uint32_t length = 0;  // 20
    bool isRequired = false;   // 24, bit 2
};

struct VhdxMetadataTable {
    static constexpr std::size_t kSize = 64 * 1024;
    static constexpr std::uint16_t kMaxEntries = 2047;
    static constexpr std::size_t kEntrySize = 32;

    std::vector<VhdxMetadataEntry> entries;

    // nullopt unless the signature "metadata" and a plausible count are there.
    static std::optional<VhdxMetadataTable> parse(ByteView bytes);
    const VhdxMetadataEntry* find(const Guid& item) const;
};

// The known items, by their identifiers.
extern const Guid kVhdxFileParameters;
extern const Guid kVhdxVirtualDiskSize;
extern const Guid kVhdxVirtualDiskId;
extern const Guid kVhdxLogicalSectorSize;
extern const Guid kVhdxPhysicalSectorSize;
extern const Guid kVhdxParentLocator;

struct VhdxFileParameters {
    std::uint32_t blockSize = 0;       // 0, bytes
    bool leaveBlocksAllocated = false;  // 4, bit 0: a fixed image
    bool hasParent = false;             // 4, bit 1: a differencing image

    static std::optional<VhdxFileParameters> parse(ByteView bytes) {
        if (!bytes.has(0, 8)) return std::nullopt;
        const std::uint32_t flags = bytes.le32(4);
        return VhdxFileParameters{bytes.le32(0), (flags & 1) != 0, (flags & 2) != 0};
    }
};

// Key and value pairs naming a parent ("parent_linkage", "relative_path", ...), UTF-16
// in the file, UTF-8 here.
struct VhdxParentLocator {
    static constexpr std::size_t kHeaderSize = 20;
    static constexpr std::size_t kEntrySize = 12;

    Guid locatorType;  // 0
    std::vector<std::pair<std::string, std::string>> entries;

    static std::optional<VhdxParentLocator> parse(ByteView bytes);
    // The value of `key`, empty when there is none.
    std::string value(const std::string& key) const;
};

}  // namespace quillon
