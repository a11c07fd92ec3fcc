// The FAT12 engine: FAT16's layout (a fixed root before the data area) with 12-bit
// FAT entries packed in pairs, as on floppies and volumes under 16 MiB.
#pragma once

#include "fs/fat/Fat16Class.h"

namespace quillon {

class Fat12Class : public Fat16Class {
public:
    using Fat16Class::Fat16Class;

    FsKind kind() const override { return FsKind::FAT12; }

protected:
    // A FAT16 volume read with 12-bit entries would give wrong chains: refused.
    bool acceptsBootSector(const FatBootSector& sector) const override { return sector.plausibleFat12(); }
    std::string bootSectorRefusal() const override { return "Selected Drive is not in Fat12 Format"; }
    std::string walkStatus() const override { return "Finding Fat12 File And Directory entries recursively...."; }
    FatTable::Kind fatKind() const override { return FatTable::Kind::Fat12; }
    AdvancedKind advancedKind() const override {
        AdvancedKind kind = Fat16Class::advancedKind();
        kind.tableSearch.signature = FatTableSignature::Fat12;
        return kind;
    }
};

}  // namespace quillon
