// The FAT32 engine: a root directory that is a cluster chain, 28-bit FAT entries.
#pragma once

#include "fs/fat/FatEngine.h"

namespace quillon {

class Fat32Class : public FatEngine {
public:
    using FatEngine::FatEngine;

    FsKind kind() const override { return FsKind::FAT32; }
    bool keepsRecycleBin() const override { return true; }

protected:
    bool acceptsBootSector(const FatBootSector& sector) const override { return sector.plausibleFat32(); }
    std::string bootSectorRefusal() const override { return "Selected Drive is not in Fat32 Format"; }
    std::string walkStatus() const override { return "Finding Fat32 File And Directory entries recursively...."; }
    FatTable::Kind fatKind() const override { return FatTable::Kind::Fat32; }
    std::vector<std::uint8_t> readRootDirectory() override;
    // Data starts right after the reserved sectors and every FAT copy, with no fixed root between:
    // 32 reserved, 2 FATs of 1000 sectors, 512-byte sectors give (2000 + 32) x 512 = 1,040,384.
    std::int64_t dataStart() const override;
    // A zero slot ends a folder's listing here, while the FAT16 engine reads past it.
    bool zeroSlotEndsFolder() const override { return true; }
    bool refusesClustersSeenBefore() const override { return true; }

    AdvancedKind advancedKind() const override;
    bool scanAccepts(ByteView slot, std::uint64_t clusterLimit) const override;
    AdvancedOffer makeOffer() const override;
    std::int64_t fallbackClusterOrigin() const override;
    std::vector<Stretch> rootStretches() override;

private:
    // Used only when the boot sector's root cluster is not a data cluster: the root runs from
    // cluster 2 as far as the first FAT sector's entries reach before the 0x0FFFFFFF end mark.
    std::vector<std::uint8_t> readRootFromFirstFatSector();
};

}  // namespace quillon
