// Volume discovery: the partition tables (standard scan) and the sector scan for
// lost volumes (deep scan).
#include "volumes/Partition.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/ByteView.h"
#include "disk/VolumeScan.h"
#include "base/NameCodec.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "volumes/GptTable.h"
#include "volumes/Lvm.h"
#include "volumes/MbrTable.h"

namespace quillon {

namespace {

constexpr std::int64_t kSectorsPerMegabyte = 2048;
constexpr std::int64_t kProgressEnd = 1000;
constexpr char16_t kReservedPartitionName[] = u"Microsoft reserved partition";
constexpr std::uint8_t kLvmType = 0x8E;
// Sectors 0 to 3: the MBR or a volume's boot sector, the GPT header, a volume header
// or superblock at byte 1024, and wherever LVM put its label.
constexpr std::uint32_t kFirstSectorsBytes = 4 * kSectorSize;

// NTFS rows and table rows carry three blanks before the unit, FAT-family rows two.
std::string ntfsSizeText(std::int64_t megabytes) { return std::to_string(megabytes) + "   MB"; }
std::string fatSizeText(std::int64_t megabytes) { return std::to_string(megabytes) + "  MB"; }

std::int64_t megabytesOf(std::uint64_t sectors) { return static_cast<std::int64_t>(sectors / kSectorsPerMegabyte); }

std::int64_t cappedSectors(std::uint64_t sectors) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(sectors, kMaxSectors));
}

bool isFatFamily(VolumeKind kind) {
    return kind == VolumeKind::FAT12 || kind == VolumeKind::FAT16 || kind == VolumeKind::FAT32 ||
           kind == VolumeKind::exFAT;
}

// What a scan shows when the structure tests find a volume; NTFS also counts its finds.
std::string foundStatus(VolumeKind kind, int ntfsCount) {
    switch (kind) {
        case VolumeKind::NTFS: return "found NTFS " + std::to_string(ntfsCount) + "...";
        case VolumeKind::FAT12: return "found FAT 12...";
        case VolumeKind::FAT16: return "found FAT 16...";
        case VolumeKind::FAT32: return "found FAT 32...";
        case VolumeKind::exFAT: return "found FAT 64...";
        case VolumeKind::HFSPlus: return "found HFS+...";
        case VolumeKind::Ext: return "found ext2...";
        case VolumeKind::None: break;
    }
    return {};
}

// An MBR or EBR entry named by its type byte alone.
struct TypeRow {
    std::string fileSystem = "Unknown";
    std::string status = "found UNKNOWN...";
    bool ntfs = false;  // "NTFS" from type 0x07, which counts its finds
};

TypeRow rowOfType(std::uint8_t type, bool logical, bool holdsExfat) {
    switch (type) {
        case 0x01: return {"FAT12", ""};
        case 0x04:
        case 0x06:
        case 0x0E: return {"FAT16", "found FAT 16..."};
        case 0x07:
            if (holdsExfat) return {"FAT64", "found FAT64..."};
            return {"NTFS", logical ? "found NTFS..." : "", true};
        case 0x0B:
        case 0x0C: return {"FAT32", "found FAT 32..."};
        case 0x42:
            if (!logical) return {"NTFS", "NTFS..."};
            return {};
        case 0x83: return {"extX", logical ? "found extx..." : "found ext2..."};
        default: return {};
    }
}

// A type identifier that holds the byte 0x30 in its first four bytes ends the array.
bool endsGptArray(const GptEntry& entry) {
    for (std::size_t i = 0; i < 4; ++i)
        if (entry.typeId.u8(i) == 0x30) return true;
    return entry.firstSector <= 2;
}

// A table, not a boot sector's code read as one: entries that start on the disk,
// each marked bootable or not and nothing else.
bool looksLikeTable(const MbrTable& mbr, std::int64_t diskSectors) {
    bool any = false;
    for (const MbrEntry& entry : mbr.entries) {
        if (entry.isEmpty()) continue;
        if ((entry.bootIndicator & 0x7F) != 0 || entry.firstSector == 0 || entry.firstSector >= diskSectors)
            return false;
        any = true;
    }
    return any;
}

// pvcreate puts the label "LABELONE" at the start of one of the disk's first four sectors.
bool hasLvmLabel(const ByteView& firstSectors) {
    for (std::size_t sector = 0; sector < 4; ++sector)
        if (firstSectors.matches(sector * kSectorSize, "LABELONE")) return true;
    return false;
}

bool tableMakesGptDisk(const ByteView& firstSectors) {
    const MbrTable mbr = MbrTable::parse(firstSectors.sub(0, kSectorSize));
    const bool protective =
        std::any_of(mbr.entries.begin(), mbr.entries.end(), [](const MbrEntry& entry) { return entry.isProtective(); });
    return protective && GptHeader::parse(firstSectors.sub(kSectorSize, kSectorSize)).describesThisDisk();
}

}  // namespace

bool hasGptLayout(readWriteInterface& reader) {
    std::array<std::uint8_t, 2 * kSectorSize> first{};
    reader.volumeBase = 0;
    if (!reader.seek(0, 0) || !reader.read(first.data(), first.size())) return false;
    return tableMakesGptDisk(ByteView(first.data(), first.size()));
}

std::string Partition::beyondDiskText() const {
    if (entriesBeyondDisk == 0) return {};
    return "dropped " + std::to_string(entriesBeyondDisk) + (entriesBeyondDisk == 1 ? " table entry" : " table entries") +
           " reaching beyond the end of the disk...";
}

bool Partition::readSectors(std::int64_t sector, void* buffer, std::uint32_t bytes) {
    if (sector < 0 || sector > kMaxSectors) return false;
    reader.volumeBase = 0;
    reader.seek(sector * kSectorSize, 0);
    return reader.read(buffer, bytes);
}

bool Partition::readVolumeStart(std::int64_t sector, std::vector<std::uint8_t>& buffer) {
    buffer.assign(kProbeBytes, 0);
    if (!readSectors(sector, buffer.data(), kSectorSize)) return false;
    // A volume of one or two sectors at the disk's end has no header sector to read.
    if (sector > kMaxSectors - 1 ||
        !readSectors(sector + 1, buffer.data() + kSectorSize, static_cast<std::uint32_t>(kProbeBytes - kSectorSize)))
        std::fill(buffer.begin() + kSectorSize, buffer.end(), 0);
    return true;
}

ProbedVolume Partition::probeAt(std::int64_t sector) {
    std::vector<std::uint8_t> start;
    if (!readVolumeStart(sector, start)) return {};
    return probeVolume(ByteView(start.data(), start.size()));
}

// Entries that start beyond the disk's end, or run past it by more than a rounding,
// describe no volume of this disk (boot code read as a table, or a cut-short image).
bool Partition::beyondDisk(std::int64_t start, std::int64_t sectors) {
    const std::int64_t diskSectors = reader.diskSectorCount;
    if (diskSectors <= 0 || (start < diskSectors && sectors <= diskSectors + kEndRounding - start)) return false;
    ++entriesBeyondDisk;
    return true;
}

void Partition::addLogicalVolumesOf(std::vector<VolumeInfo>& rows) {
    // A copy: the rows grow while the physical volume is read.
    const VolumeInfo physicalVolume = rows.back();
    appendLogicalVolumes(reader, physicalVolume, rows, owner);
}

int Partition::standardScan(std::vector<VolumeInfo>& rows) {
    ntfsCount = 0;
    entriesBeyondDisk = 0;
    std::array<std::uint8_t, kFirstSectorsBytes> first{};
    const ByteView firstSectors(first.data(), first.size());
    int result = 0;
    if (!readSectors(0, first.data(), kSectorSize * 2)) {
        result = scanMbr(rows);
    } else {
        // Sectors 2 and 3 matter only to a volume or an LVM label at sector 0.
        if (!readSectors(2, first.data() + 2 * kSectorSize, 2 * kSectorSize))
            std::fill(first.begin() + 2 * kSectorSize, first.end(), 0);
        if (gptFormat || (!mbrFormat && tableMakesGptDisk(firstSectors)))
            result = scanGpt(firstSectors, rows);
        else if (!listWholeDiskVolume(firstSectors, rows))
            result = scanMbr(rows);
    }
    if (entriesBeyondDisk > 0) owner.status(beyondDiskText());
    return result;
}

// A disk without a table whose sector 0 starts a volume (a partition image, a stick
// formatted whole, a floppy): one row at sector 0 covering the disk.
bool Partition::listWholeDiskVolume(const ByteView& firstSectors, std::vector<VolumeInfo>& rows) {
    const std::int64_t diskMegabytes = reader.diskSectorCount / kSectorsPerMegabyte;
    const ProbedVolume found = probeVolume(firstSectors.sub(0, kProbeBytes));
    if (found.found() && !looksLikeTable(MbrTable::parse(firstSectors.sub(0, kSectorSize)), reader.diskSectorCount)) {
        if (found.kind == VolumeKind::NTFS) ++ntfsCount;
        owner.status(foundStatus(found.kind, ntfsCount));
        rows.push_back({fileSystemText(found.kind), "", ntfsSizeText(diskMegabytes), 0});
        return true;
    }
    if (!hasLvmLabel(firstSectors)) return false;
    rows.push_back({"Unknown", "", ntfsSizeText(diskMegabytes), 0});
    addLogicalVolumesOf(rows);
    return true;
}

int Partition::scanGpt(const ByteView& firstSectors, std::vector<VolumeInfo>& rows) {
    const GptHeader header = GptHeader::parse(firstSectors.sub(kSectorSize, kSectorSize));
    std::vector<std::uint8_t> array(80 * GptEntry::kSize);
    // An unreadable array reads as zeros, which ends the collection at once.
    if (header.entryArraySector <= static_cast<std::uint64_t>(kMaxSectors))
        readSectors(static_cast<std::int64_t>(header.entryArraySector), array.data(),
                    static_cast<std::uint32_t>(array.size()));

    std::vector<GptEntry> entries;
    for (int i = 0; i < kGptEntryLimit; ++i) {
        GptEntry entry = GptEntry::parse(ByteView(array.data() + i * GptEntry::kSize, GptEntry::kSize));
        if (endsGptArray(entry)) break;
        entries.push_back(std::move(entry));
    }

    std::vector<std::uint8_t> start;
    for (const GptEntry& entry : entries) {
        std::int64_t span = 0;
        if (__builtin_sub_overflow(entry.lastSector, entry.firstSector, &span)) span = 0;
        if (beyondDisk(entry.firstSector, span + 1)) continue;
        if (!readVolumeStart(entry.firstSector, start)) return kReadFailed;
        if (entry.name == kReservedPartitionName) continue;
        const ProbedVolume found = probeVolume(ByteView(start.data(), start.size()));
        const std::size_t listed = rows.size();
        addGptRow(entry, found, rows);
        if (entry.isLvm() && rows.size() > listed) addLogicalVolumesOf(rows);
        if ((found.kind == VolumeKind::NTFS || isFatFamily(found.kind)) && control.checkpoint()) break;
    }
    owner.progressPosition(kProgressEnd);
    return 0;
}

void Partition::addGptRow(const GptEntry& entry, const ProbedVolume& found, std::vector<VolumeInfo>& rows) {
    const std::int64_t megabytes = megabytesOf(found.sectors);
    if (found.kind == VolumeKind::NTFS) {
        if (megabytes <= 0) return;
        rows.push_back({"NTFS", "", ntfsSizeText(megabytes), entry.firstSector});
        owner.status(foundStatus(found.kind, ++ntfsCount));
        return;
    }
    if (isFatFamily(found.kind)) {
        owner.status(foundStatus(found.kind, ntfsCount));
        if (megabytes > 0) rows.push_back({fileSystemText(found.kind), "", fatSizeText(megabytes), entry.firstSector});
        return;
    }
    // Volumes named by a header 1024 bytes in, and entries no test names, are sized
    // by the entry itself.
    std::int64_t span = 0;
    if (__builtin_sub_overflow(entry.lastSector, entry.firstSector, &span)) span = 0;
    std::string fileSystem = utf16ToUtf8(entry.name);
    if (found.kind == VolumeKind::HFSPlus) fileSystem = "HFS+";
    if (found.kind == VolumeKind::Ext) {
        fileSystem = "extX";
        owner.status(foundStatus(found.kind, ntfsCount));
    }
    rows.push_back({fileSystem, "", std::to_string(span / kSectorsPerMegabyte), entry.firstSector});
}

int Partition::scanMbr(std::vector<VolumeInfo>& rows) {
    std::array<std::uint8_t, kSectorSize> sector{};
    if (!readSectors(0, sector.data(), kSectorSize)) {
        owner.progressPosition(kProgressEnd);
        return kReadFailed;
    }
    const MbrTable mbr = MbrTable::parse(ByteView(sector.data(), sector.size()));
    std::int64_t extendedBase = -1;
    for (const MbrEntry& entry : mbr.entries) {
        if (entry.isExtended()) {
            if (!beyondDisk(entry.firstSector, entry.sectorCount)) extendedBase = entry.firstSector;
            break;
        }
        if (entry.isEmpty()) return 0;
        // A GPT disk read as MBR: its protective entry is no volume.
        if (entry.isProtective() || beyondDisk(entry.firstSector, entry.sectorCount)) continue;
        addTableRow(entry, entry.firstSector, false, rows);
    }
    if (extendedBase < 0) return 0;

    // Each EBR describes one logical volume relative to itself and links the next
    // relative to the extended partition; a looping chain ends at the link limit.
    std::int64_t ebrOffset = 0;
    for (int link = 0; link < kEbrChainLimit; ++link) {
        const std::int64_t ebrSector = extendedBase + ebrOffset;
        if (!readSectors(ebrSector, sector.data(), kSectorSize)) return kReadFailed;
        const MbrTable ebr = MbrTable::parse(ByteView(sector.data(), sector.size()));
        bool linked = false;
        for (const MbrEntry& entry : ebr.entries) {
            if (entry.isExtended()) {
                ebrOffset = entry.firstSector;
                linked = !beyondDisk(extendedBase + ebrOffset, 1);
                break;
            }
            if (entry.isEmpty()) return 0;
            const std::int64_t start = ebrSector + entry.firstSector;
            if (!beyondDisk(start, entry.sectorCount)) addTableRow(entry, start, true, rows);
        }
        if (!linked) return 0;
    }
    return 0;
}

// The type byte names the kind, unless the volume's own structure names another:
// then the structure is believed (a FAT32 volume in a 0x83 partition, FAT16 in 0x0C).
void Partition::addTableRow(const MbrEntry& entry, std::int64_t start, bool logical, std::vector<VolumeInfo>& rows) {
    const ProbedVolume found = probeAt(start);
    TypeRow row = rowOfType(entry.type, logical, found.kind == VolumeKind::exFAT);
    if (found.found() && fileSystemText(found.kind) != row.fileSystem) {
        if (found.kind == VolumeKind::NTFS) ++ntfsCount;
        row = {fileSystemText(found.kind), foundStatus(found.kind, ntfsCount)};
    } else if (row.ntfs) {
        ++ntfsCount;
        if (!logical) row.status = foundStatus(VolumeKind::NTFS, ntfsCount);
    }
    if (!row.status.empty()) owner.status(row.status);
    rows.push_back({row.fileSystem, "", ntfsSizeText(entry.sectorCount / kSectorsPerMegabyte), start});
    if (entry.type == kLvmType) addLogicalVolumesOf(rows);
}

int Partition::deepScan(std::vector<VolumeInfo>& rows) {
    owner.status("Scanning partition.....");
    control.start();
    ntfsCount = 0;
    deepVolumeNumber = 0;
    reader.volumeBase = 0;

    const std::int64_t diskSectors = reader.diskSectorCount;
    const std::int64_t firstSector = std::clamp<std::int64_t>(scanStartSector, 0, kMaxSectors);
    const bool hasEnd = scanEndSector > 0;
    const std::int64_t endByte = hasEnd ? std::min(scanEndSector, kMaxSectors) * kSectorSize : 0;

    owner.progressRange(0, kProgressEnd);
    if (firstSector >= diskSectors) return 1;

    auto stopped = [this] {
        if (!control.checkpoint()) return false;
        owner.status("Scanned Partitions");
        return true;
    };

    // The last chunk may be shorter than 1 MiB: what the disk holds is examined. A
    // volume found is skipped whole, so the next chunk starts past it.
    int result = 1;
    VolumeScan scan(reader, diskSectors * kSectorSize, kChunkBytes, ScanRules{.keepsFailedReads = true});
    scan.continueAt(firstSector * kSectorSize);
    scan.run([&](const ScanChunk& chunk) {
        if (chunk.readFailed) {
            result = kReadFailed;
            return false;
        }
        if (hasEnd && endByte < chunk.offset) return false;
        const std::int64_t chunkSector = chunk.offset / kSectorSize;
        std::int64_t index = 0;
        while (index * kSectorSize < static_cast<std::int64_t>(chunk.examined)) {
            if (stopped()) return false;
            const ByteView sector = chunk.bytes.sub(static_cast<std::size_t>(index * kSectorSize), kSectorSize);
            // Nearly every sector fails on its first bytes; only the others are tested.
            if (mayBeBootSector(sector) || mayBeHeaderSector(sector)) {
                const std::int64_t skip = testSector(sector, chunk.offset + index * kSectorSize, rows);
                if (stopped()) return false;
                // A skip never carries the scan past the end of the disk.
                index += std::min(skip, std::max<std::int64_t>(0, diskSectors - chunkSector - index - 1));
            }
            ++index;
        }
        const std::int64_t reached = std::max(chunk.end, chunk.offset + index * kSectorSize);
        if (stopped()) return false;
        owner.progressPosition(
            static_cast<std::int64_t>(static_cast<double>(reached / kSectorSize) / diskSectors * kProgressEnd));
        scan.continueAt(reached);
        return true;
    });
    return result;
}

std::int64_t Partition::testSector(const ByteView& sector, std::int64_t diskPosition, std::vector<VolumeInfo>& rows) {
    const std::int64_t startSector = diskPosition / kSectorSize;
    const ProbedVolume boot = probeBootSector(sector);

    if (boot.kind == VolumeKind::NTFS) {
        const std::int64_t megabytes = megabytesOf(boot.sectors);
        if (megabytes <= 0) return 0;
        addDeepRow({"NTFS", "", ntfsSizeText(megabytes), startSector}, rows);
        owner.status(foundStatus(boot.kind, ++ntfsCount));
        // The skip ends on the backup boot sector in the volume's last sector.
        return skipVolumeSize ? cappedSectors(boot.sectors) : 0;
    }
    if (isFatFamily(boot.kind)) {
        owner.status(foundStatus(boot.kind, ntfsCount));
        const std::int64_t megabytes = megabytesOf(boot.sectors);
        if (megabytes <= 0) return 0;
        addDeepRow({fileSystemText(boot.kind), "", fatSizeText(megabytes), startSector}, rows);
        // The next sector tested is the first after the volume, where another may start.
        return skipVolumeSize ? cappedSectors(boot.sectors) - 1 : 0;
    }

    // A volume header or superblock lies 1024 bytes into its volume.
    if (diskPosition < static_cast<std::int64_t>(kHeaderOffset)) return 0;
    const ProbedVolume header = probeHeaderSector(sector);
    const std::int64_t megabytes = megabytesOf(header.sectors);
    if (!header.found() || megabytes < 1 || (header.kind == VolumeKind::HFSPlus && megabytes > 20971519)) return 0;
    owner.status(foundStatus(header.kind, ntfsCount));
    addDeepRow({fileSystemText(header.kind), "", fatSizeText(megabytes), (diskPosition - static_cast<std::int64_t>(kHeaderOffset)) / kSectorSize},
               rows);
    constexpr std::int64_t kHeaderSectors = kHeaderOffset / kSectorSize + 1;
    return skipVolumeSize ? std::max<std::int64_t>(0, cappedSectors(header.sectors) - kHeaderSectors) : 0;
}

void Partition::addDeepRow(VolumeInfo row, std::vector<VolumeInfo>& rows) {
    row.volumeNumber = std::to_string(deepVolumeNumber++);
    rows.push_back(row);
    if (rowFound) rowFound(rows.back());
}

}  // namespace quillon
