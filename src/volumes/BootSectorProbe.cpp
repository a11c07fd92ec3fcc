// The boot-sector and volume-header tests that name a volume's file system.
#include "volumes/BootSectorProbe.h"

namespace quillon {

// Each field is read at its fixed little-endian offset; the OEM view covers only bytes 3 to 6, so
// every name test matches its first four characters.
BootSectorFields BootSectorFields::parse(ByteView sector) {
    BootSectorFields fields;
    fields.jump0 = sector.u8(0);
    fields.jump1 = sector.u8(1);
    fields.oem = sector.sub(3, 4);
    fields.bytesPerSector = sector.le16(11);
    fields.totalSectors16 = sector.le16(19);
    fields.sectorsPerFat16 = sector.le16(22);
    fields.totalSectors32 = sector.le32(32);
    fields.ntfsTotalSectors = sector.le64(40);
    fields.exfatVolumeLength = sector.le64(72);
    return fields;
}

bool hasFatJump(const BootSectorFields& fields) {
    return fields.jump0 == 0xEB && (fields.jump1 == 0x3C || fields.jump1 == 0x58 || fields.jump1 == 0x76);
}

bool looksLikeExfatBoot(ByteView sector) {
    const BootSectorFields fields = BootSectorFields::parse(sector);
    // Needs both the FAT-style jump and "EXFA"; the other parsed fields are not looked at.
    return hasFatJump(fields) && fields.oem.matches(0, "EXFA");
}

namespace {

bool looksLikeNtfsBoot(const BootSectorFields& fields, const BootProbeRules& rules) {
    // The NTFS jump's second byte is not one that hasFatJump takes, so this test has to run on its
    // own before the FAT path.
    return fields.jump0 == 0xEB && fields.jump1 == 0x52 && fields.bytesPerSector == 512 &&
           (!rules.ntfsNeedsOemName || fields.oem.matches(0, "NTFS"));
}

BootClassification classifyFat(const BootSectorFields& fields, const BootProbeRules& rules) {
    const std::uint16_t fatSize = fields.sectorsPerFat16;
    // A 16-bit FAT size of zero is taken as FAT32, sized by the 32-bit total.
    if (fatSize == 0) return {BootKind::FAT32, fields.totalSectors32};
    if (fatSize == 200 || fatSize == 256 || (rules.fat16AcceptsFatSize128 && fatSize == 128)) {
        // The 16-bit total wins when it is set; for example, fatSize 256 with totalSectors16 0 and
        // totalSectors32 409600 gives FAT16 with 409600 sectors.
        const std::uint64_t total = fields.totalSectors16 != 0 ? fields.totalSectors16 : fields.totalSectors32;
        return {BootKind::FAT16, total};
    }
    // Any other FAT size is FatUnknown, with no size.
    return {BootKind::FatUnknown, 0};
}

}  // namespace

BootClassification classifyBootSector(ByteView sector, const BootProbeRules& rules) {
    const BootSectorFields fields = BootSectorFields::parse(sector);
    if (looksLikeNtfsBoot(fields, rules)) return {BootKind::NTFS, fields.ntfsTotalSectors};
    // Without a FAT-style jump nothing else is tried; with one, the OEM name picks the FAT or the
    // exFAT branch, and any other name gives None.
    if (!hasFatJump(fields)) return {};
    if (fields.oem.matches(0, "MSDO")) return classifyFat(fields, rules);
    if (fields.oem.matches(0, "EXFA")) return {BootKind::exFAT, fields.exfatVolumeLength};
    return {};
}

bool looksLikeHfsPlusHeader(ByteView sector) {
    // "H+", or "HX" for HFSX (case-sensitive names), read the same way.
    return sector.u8(0) == 'H' && (sector.u8(1) == '+' || sector.u8(1) == 'X') && sector.u8(2) == 0x00 &&
           sector.has(0, 3);
}

HfsHeaderFields parseHfsHeader(ByteView sector) { return {sector.be32(40), sector.be32(44)}; }

}  // namespace quillon
