// The FAT16 engine: a fixed root directory before the data area, 16-bit FAT entries.
#pragma once

#include "fs/fat/FatEngine.h"

namespace quillon {

class Fat16Class : public FatEngine {
public:
    using FatEngine::FatEngine;

protected:
    bool acceptsBootSector(const FatBootSector& sector) const override { return sector.plausibleFat16(); }
    std::string refusal() const override { return "Selected Drive is not in Fat16 Format"; }
    std::string walkStatus() const override { return "Finding Fat16 File And Directory entries recursively...."; }
    FatTable::Kind fatKind() const override { return FatTable::Kind::Fat16; }
    std::vector<std::uint8_t> readRootDirectory() override;
    std::int64_t dataStart() const override { return rootStart() + rootBytes(); }
    bool zeroSlotEndsFolder() const override { return false; }

private:
    std::int64_t rootStart() const {
        return (std::int64_t{boot.fatCount} * boot.sectorsPerFat16 + boot.reservedSectors) * boot.bytesPerSector;
    }
    std::int64_t rootBytes() const { return std::int64_t{boot.rootEntryCount} * 32; }
};

}  // namespace quillon
