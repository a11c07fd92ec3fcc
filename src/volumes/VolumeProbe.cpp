// The structure tests that say what a volume holds.
#include "volumes/VolumeProbe.h"

#include <bit>
#include <optional>

namespace quillon {

namespace {

constexpr std::uint64_t kSectorBytes = 512;

// The NTFS boot sector: the jump and name every NTFS volume carries, 512-byte sectors.
struct NtfsBootFields {
    std::uint16_t bytesPerSector = 0;  // 0x0B
    std::uint64_t totalSectors = 0;    // 0x28

    static std::optional<NtfsBootFields> parse(ByteView sector) {
        if (sector.u8(0) != 0xEB || sector.u8(1) != 0x52 || !sector.matches(3, "NTFS")) return std::nullopt;
        NtfsBootFields fields;
        fields.bytesPerSector = sector.le16(0x0B);
        fields.totalSectors = sector.le64(0x28);
        if (!sector.ok() || fields.bytesPerSector != kSectorBytes || fields.totalSectors == 0) return std::nullopt;
        return fields;
    }
};

// The exFAT boot sector: its name is the file system's, the geometry is in shifts.
struct ExfatBootFields {
    std::uint64_t volumeLength = 0;        // 0x48, in sectors
    std::uint8_t bytesPerSectorShift = 0;  // 0x6C
    std::uint8_t sectorsPerClusterShift = 0;  // 0x6D
    std::uint8_t fatCount = 0;             // 0x6E

    static std::optional<ExfatBootFields> parse(ByteView sector) {
        if (sector.u8(0) != 0xEB || !sector.matches(3, "EXFAT")) return std::nullopt;
        ExfatBootFields fields;
        fields.volumeLength = sector.le64(0x48);
        fields.bytesPerSectorShift = sector.u8(0x6C);
        fields.sectorsPerClusterShift = sector.u8(0x6D);
        fields.fatCount = sector.u8(0x6E);
        if (!sector.ok() || fields.bytesPerSectorShift < 9 || fields.bytesPerSectorShift > 12 ||
            fields.sectorsPerClusterShift > 25 - fields.bytesPerSectorShift || fields.fatCount < 1 ||
            fields.fatCount > 2 || fields.volumeLength == 0 || fields.volumeLength > (UINT64_MAX >> 12))
            return std::nullopt;
        return fields;
    }

    std::uint64_t sectors() const { return (volumeLength << bytesPerSectorShift) / kSectorBytes; }
};

// The BIOS parameter block of FAT12, FAT16 and FAT32 boot sectors. Only the shape is
// tested, never the OEM name: every formatter writes its own there.
struct FatParameterBlock {
    std::uint16_t bytesPerSector = 0;    // 0x0B
    std::uint8_t sectorsPerCluster = 0;  // 0x0D
    std::uint16_t reservedSectors = 0;   // 0x0E
    std::uint8_t fatCount = 0;           // 0x10
    std::uint16_t rootEntries = 0;       // 0x11
    std::uint16_t totalSectors16 = 0;    // 0x13
    std::uint8_t media = 0;              // 0x15
    std::uint16_t fatSize16 = 0;         // 0x16
    std::uint32_t totalSectors32 = 0;    // 0x20
    std::uint32_t fatSize32 = 0;         // 0x24, FAT32 only

    static std::optional<FatParameterBlock> parse(ByteView sector) {
        if (!mayBeBootSector(sector)) return std::nullopt;
        FatParameterBlock bpb;
        bpb.bytesPerSector = sector.le16(0x0B);
        bpb.sectorsPerCluster = sector.u8(0x0D);
        bpb.reservedSectors = sector.le16(0x0E);
        bpb.fatCount = sector.u8(0x10);
        bpb.rootEntries = sector.le16(0x11);
        bpb.totalSectors16 = sector.le16(0x13);
        bpb.media = sector.u8(0x15);
        bpb.fatSize16 = sector.le16(0x16);
        bpb.totalSectors32 = sector.le32(0x20);
        bpb.fatSize32 = sector.le32(0x24);
        if (!sector.ok() || !std::has_single_bit(bpb.bytesPerSector) || bpb.bytesPerSector < 512 ||
            bpb.bytesPerSector > 4096 || !std::has_single_bit(bpb.sectorsPerCluster) || bpb.reservedSectors == 0 ||
            bpb.fatCount == 0 || (bpb.media != 0xF0 && bpb.media < 0xF8) || bpb.totalSectors() == 0 ||
            bpb.fatSize() == 0 || (bpb.fat32Shape() && bpb.rootEntries != 0))
            return std::nullopt;
        return bpb;
    }

    // FAT32 keeps its FAT size in the extended block and has no fixed root folder.
    bool fat32Shape() const { return fatSize16 == 0; }
    std::uint32_t fatSize() const { return fat32Shape() ? fatSize32 : fatSize16; }
    std::uint32_t totalSectors() const { return totalSectors16 != 0 ? totalSectors16 : totalSectors32; }
};

// The kind from the cluster count, as the FAT format defines it; a volume whose FATs
// cannot hold its clusters, or whose areas overrun it, is no FAT volume.
ProbedVolume classifyFat(const FatParameterBlock& bpb) {
    const std::uint64_t rootSectors = (std::uint64_t{bpb.rootEntries} * 32 + bpb.bytesPerSector - 1) / bpb.bytesPerSector;
    const std::uint64_t fatSectors = std::uint64_t{bpb.fatCount} * bpb.fatSize();
    const std::uint64_t metadata = bpb.reservedSectors + fatSectors + rootSectors;
    if (metadata >= bpb.totalSectors()) return {};
    const std::uint64_t clusters = (bpb.totalSectors() - metadata) / bpb.sectorsPerCluster;
    if (clusters == 0) return {};

    VolumeKind kind = VolumeKind::FAT32;
    std::uint64_t entryBits = 32;
    if (!bpb.fat32Shape()) {
        if (clusters >= 65525) return {};
        kind = clusters < 4085 ? VolumeKind::FAT12 : VolumeKind::FAT16;
        entryBits = clusters < 4085 ? 12 : 16;
    }
    const std::uint64_t fatBytesNeeded = ((clusters + 2) * entryBits + 7) / 8;
    if (std::uint64_t{bpb.fatSize()} * bpb.bytesPerSector < fatBytesNeeded) return {};
    return {kind, std::uint64_t{bpb.totalSectors()} * bpb.bytesPerSector / kSectorBytes};
}

// The HFS+ volume header ("H+", version 4) or its case-sensitive twin HFSX ("HX", 5); big-endian.
struct HfsPlusHeaderFields {
    std::uint32_t blockSize = 0;    // 0x28
    std::uint32_t totalBlocks = 0;  // 0x2C
    std::uint32_t freeBlocks = 0;   // 0x30

    static std::optional<HfsPlusHeaderFields> parse(ByteView sector) {
        const std::uint16_t signature = sector.be16(0);
        const std::uint16_t version = sector.be16(2);
        if ((signature != 0x482B && signature != 0x4858) || (version != 4 && version != 5)) return std::nullopt;
        HfsPlusHeaderFields fields;
        fields.blockSize = sector.be32(0x28);
        fields.totalBlocks = sector.be32(0x2C);
        fields.freeBlocks = sector.be32(0x30);
        // The signature and version are test enough to name the volume; a block size
        // that is no power of two is the engine's to refuse.
        if (!sector.ok() || fields.blockSize < kSectorBytes || fields.totalBlocks == 0 ||
            fields.freeBlocks > fields.totalBlocks)
            return std::nullopt;
        return fields;
    }
};

// The ext2/3/4 superblock; its backups name their block group, the primary group 0.
struct ExtSuperblockFields {
    static constexpr std::uint32_t kIncompat64Bit = 0x80;

    std::uint32_t inodesCount = 0;     // 0x00
    std::uint64_t blocksCount = 0;     // 0x04, and 0x150 for the high half on 64-bit volumes
    std::uint32_t firstDataBlock = 0;  // 0x14
    std::uint32_t logBlockSize = 0;    // 0x18, block size = 1024 << this
    std::uint32_t blocksPerGroup = 0;  // 0x20
    std::uint32_t inodesPerGroup = 0;  // 0x28
    std::uint32_t revisionLevel = 0;   // 0x4C
    std::uint16_t blockGroupNumber = 0;  // 0x5A

    static std::optional<ExtSuperblockFields> parse(ByteView sector) {
        if (sector.le16(0x38) != 0xEF53) return std::nullopt;
        ExtSuperblockFields fields;
        fields.inodesCount = sector.le32(0x00);
        fields.blocksCount = sector.le32(0x04);
        if (sector.le32(0x60) & kIncompat64Bit) fields.blocksCount |= std::uint64_t{sector.le32(0x150)} << 32;
        fields.firstDataBlock = sector.le32(0x14);
        fields.logBlockSize = sector.le32(0x18);
        fields.blocksPerGroup = sector.le32(0x20);
        fields.inodesPerGroup = sector.le32(0x28);
        fields.revisionLevel = sector.le32(0x4C);
        fields.blockGroupNumber = sector.le16(0x5A);
        if (!sector.ok() || fields.logBlockSize > 6 || fields.inodesCount == 0 || fields.inodesPerGroup == 0 ||
            fields.blocksPerGroup == 0 || fields.blocksPerGroup > 8 * fields.blockSize() ||
            fields.firstDataBlock > 1 || fields.blocksCount <= fields.firstDataBlock || fields.revisionLevel > 1 ||
            fields.blockGroupNumber != 0 || fields.blocksCount > (UINT64_MAX >> 16))
            return std::nullopt;
        return fields;
    }

    std::uint64_t blockSize() const { return std::uint64_t{1024} << logBlockSize; }
};

}  // namespace

ProbedVolume probeBootSector(ByteView sector) {
    if (!mayBeBootSector(sector)) return {};
    if (const auto ntfs = NtfsBootFields::parse(sector)) return {VolumeKind::NTFS, ntfs->totalSectors};
    if (const auto exfat = ExfatBootFields::parse(sector)) return {VolumeKind::exFAT, exfat->sectors()};
    if (const auto fat = FatParameterBlock::parse(sector)) return classifyFat(*fat);
    return {};
}

ProbedVolume probeHeaderSector(ByteView sector) {
    if (!mayBeHeaderSector(sector)) return {};
    if (const auto hfs = HfsPlusHeaderFields::parse(sector))
        return {VolumeKind::HFSPlus, std::uint64_t{hfs->blockSize} * hfs->totalBlocks / kSectorBytes};
    if (const auto ext = ExtSuperblockFields::parse(sector))
        return {VolumeKind::Ext, ext->blocksCount * ext->blockSize() / kSectorBytes};
    return {};
}

ProbedVolume probeVolume(ByteView start) {
    const ProbedVolume boot = probeBootSector(start.sub(0, kSectorBytes));
    if (boot.found()) return boot;
    return probeHeaderSector(start.sub(kHeaderOffset, kSectorBytes));
}

std::string fileSystemText(VolumeKind kind) {
    switch (kind) {
        case VolumeKind::NTFS: return "NTFS";
        case VolumeKind::FAT12: return "FAT12";
        case VolumeKind::FAT16: return "FAT16";
        case VolumeKind::FAT32: return "FAT32";
        case VolumeKind::exFAT: return "FAT64";
        case VolumeKind::HFSPlus: return "HFS+";
        case VolumeKind::Ext: return "extX";
        case VolumeKind::None: break;
    }
    return "Unknown";
}

}  // namespace quillon
