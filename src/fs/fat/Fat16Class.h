// The FAT16 engine: a fixed root directory before the data area, 16-bit FAT entries.
#pragma once

#include "fs/fat/FatEngine.h"

namespace quillon {

class Fat16Class : public FatEngine {
public:
    using FatEngine::FatEngine;

    FsKind kind() const override { return FsKind::FAT16; }

    // The fixed root a damaged volume is given when nothing better says where it is:
    // 16 KiB at 2 x (2048 + R), R being the table's N bytes (N = the volume's clusters)
    // rounded up to the next multiple of 512, a whole 512 more when N is one already.
    static constexpr std::int64_t kAdvancedRootBytes = 16384;
    static std::int64_t advancedRootStart(std::int64_t volumeBytes, std::int64_t bytesPerCluster);

protected:
    bool acceptsBootSector(const FatBootSector& sector) const override { return sector.plausibleFat16(); }
    std::string bootSectorRefusal() const override { return "Selected Drive is not in Fat16 Format"; }
    std::string walkStatus() const override { return "Finding Fat16 File And Directory entries recursively...."; }
    FatTable::Kind fatKind() const override { return FatTable::Kind::Fat16; }
    std::vector<std::uint8_t> readRootDirectory() override;
    std::int64_t dataStart() const override { return rootStart() + rootBytes(); }
    bool zeroSlotEndsFolder() const override { return false; }

    AdvancedKind advancedKind() const override;
    bool scanAccepts(ByteView slot, std::uint64_t clusterLimit) const override;
    AdvancedOffer makeOffer() const override;
    std::int64_t fallbackClusterOrigin() const override;
    std::vector<Stretch> rootStretches() override;

private:
    std::int64_t rootStart() const {
        return (std::int64_t{boot.fatCount} * boot.sectorsPerFat16 + boot.reservedSectors) * boot.bytesPerSector;
    }
    std::int64_t rootBytes() const { return std::int64_t{boot.rootEntryCount} * 32; }
};

}  // namespace quillon
