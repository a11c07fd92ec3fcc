// Volume discovery: the partition tables (standard scan) and the sector scan for
// lost volumes (deep scan).
#include "volumes/Partition.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/WorkerHost.h"
#include "base/ByteView.h"
#include "disk/VolumeScan.h"
#include "disk/readWriteInterface.h"
#include "base/NameCodec.h"
#include "volumes/BootSectorProbe.h"
#include "volumes/GptTable.h"
#include "volumes/MbrTable.h"

namespace quillon {

namespace {

constexpr std::int64_t kSectorsPerMegabyte = 2048;
constexpr std::int64_t kProgressEnd = 1000;
constexpr char16_t kReservedPartitionName[] = u"Microsoft reserved partition";
constexpr BootProbeRules kTableRules{};
constexpr BootProbeRules kDeepRules{.ntfsNeedsOemName = true, .fat16AcceptsFatSize128 = true};

// NTFS rows carry three blanks before the unit, FAT-family rows two.
std::string ntfsSizeText(std::int64_t megabytes) { return std::to_string(megabytes) + "   MB"; }
std::string fatSizeText(std::int64_t megabytes) { return std::to_string(megabytes) + "  MB"; }

std::int64_t megabytesOf(std::uint64_t sectors) { return static_cast<std::int64_t>(sectors / kSectorsPerMegabyte); }

bool isFatFamily(BootKind kind) {
    return kind == BootKind::FAT32 || kind == BootKind::FAT16 || kind == BootKind::FatUnknown ||
           kind == BootKind::exFAT;
}

const char* fatFileSystem(BootKind kind) {
    switch (kind) {
        case BootKind::FAT32: return "FAT32";
        case BootKind::FAT16: return "FAT16";
        default: return "FAT64";
    }
}

const char* fatFoundStatus(BootKind kind) {
    switch (kind) {
        case BootKind::FAT32: return "found FAT 32...";
        case BootKind::FAT16: return "found FAT 16...";
        case BootKind::exFAT: return "found FAT 64...";
        default: return "found unknown...";
    }
}

// A type identifier that holds the byte 0x30 in its first four bytes ends the array.
bool endsGptArray(const GptEntry& entry) {
    for (std::size_t i = 0; i < 4; ++i)
        if (entry.typeId.u8(i) == 0x30) return true;
    return entry.firstSector <= 2;
}

}  // namespace

bool Partition::readSectors(std::int64_t sector, void* buffer, std::uint32_t bytes) {
    if (sector < 0 || sector > kMaxSectors) return false;
    reader.volumeBase = 0;
    reader.seek(sector * kSectorSize, 0);
    return reader.read(buffer, bytes);
}

bool Partition::exfatAt(std::int64_t sector) {
    std::array<std::uint8_t, kSectorSize> buffer{};
    return readSectors(sector, buffer.data(), kSectorSize) && looksLikeExfatBoot(ByteView(buffer.data(), buffer.size()));
}

bool Partition::hfsPlusAt(std::int64_t sector) {
    std::array<std::uint8_t, kSectorSize> buffer{};
    if (sector > kMaxSectors - 2) return false;
    return readSectors(sector + 2, buffer.data(), kSectorSize) &&
           looksLikeHfsPlusHeader(ByteView(buffer.data(), buffer.size()));
}

int Partition::standardScan(std::vector<VolumeInfo>& rows) {
    ntfsCount = 0;
    std::array<std::uint8_t, 2 * kSectorSize> first{};
    // The GPT path is taken only on request; an "EFI PART" header alone does not choose it.
    if (!readSectors(0, first.data(), first.size()) || !gptFormat) return scanMbr(rows);
    return scanGpt(ByteView(first.data(), first.size()), rows);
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

    std::array<std::uint8_t, kSectorSize> boot{};
    for (const GptEntry& entry : entries) {
        if (!readSectors(entry.firstSector, boot.data(), kSectorSize)) return kReadFailed;
        if (entry.name == kReservedPartitionName) continue;

        const BootClassification found = classifyBootSector(ByteView(boot.data(), boot.size()), kTableRules);
        if (found.kind == BootKind::NTFS) {
            const std::int64_t megabytes = megabytesOf(found.sectors);
            if (megabytes > 0) {
                rows.push_back({"NTFS", "", ntfsSizeText(megabytes), entry.firstSector});
                owner.status("found NTFS " + std::to_string(++ntfsCount) + "...");
            }
        } else if (isFatFamily(found.kind)) {
            owner.status(fatFoundStatus(found.kind));
            const std::int64_t megabytes = megabytesOf(found.sectors);
            if (found.kind != BootKind::FatUnknown && megabytes > 0)
                rows.push_back({fatFileSystem(found.kind), "", fatSizeText(megabytes), entry.firstSector});
        } else {
            std::int64_t span = 0;
            if (__builtin_sub_overflow(entry.lastSector, entry.firstSector, &span)) span = 0;
            const std::string fileSystem = hfsPlusAt(entry.firstSector) ? "HFS+" : utf16ToUtf8(entry.name);
            rows.push_back({fileSystem, "", std::to_string(span / kSectorsPerMegabyte), entry.firstSector});
            continue;
        }
        if (stopRequested) break;
    }
    owner.progressPosition(kProgressEnd);
    return 0;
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
            extendedBase = entry.firstSector;
            break;
        }
        if (entry.isEmpty()) return 0;
        addTableRow(entry.type, entry.sectorCount, entry.firstSector, false, rows);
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
                linked = true;
                break;
            }
            if (entry.isEmpty()) return 0;
            addTableRow(entry.type, entry.sectorCount, ebrSector + entry.firstSector, true, rows);
        }
        if (!linked) return 0;
    }
    return 0;
}

void Partition::addTableRow(std::uint8_t type, std::uint32_t sectorCount, std::int64_t start, bool logical,
                            std::vector<VolumeInfo>& rows) {
    std::string fileSystem = "Unknown";
    std::string status = "found UNKNOWN...";
    switch (type) {
        case 0x01:
            fileSystem = "FAT12";
            status.clear();
            break;
        case 0x04:
        case 0x06:
        case 0x0E:
            fileSystem = "FAT16";
            status = "found FAT 16...";
            break;
        case 0x07:
            if (exfatAt(start)) {
                fileSystem = "FAT64";
                status = "found FAT64...";
            } else {
                fileSystem = "NTFS";
                ++ntfsCount;
                status = logical ? "found NTFS..." : "found NTFS " + std::to_string(ntfsCount) + "...";
            }
            break;
        case 0x0B:
        case 0x0C:
            fileSystem = "FAT32";
            status = "found FAT 32...";
            break;
        case 0x42:
            if (!logical) {
                fileSystem = "NTFS";
                status = "NTFS...";
            }
            break;
        case 0x83:
            fileSystem = "extX";
            status = logical ? "found extx..." : "found ext2...";
            break;
        default:
            break;
    }
    if (!status.empty()) owner.status(status);
    rows.push_back({fileSystem, "", ntfsSizeText(sectorCount / kSectorsPerMegabyte), start});
}

int Partition::deepScan(std::vector<VolumeInfo>& rows) {
    owner.status("Scanning partition.....");
    stopRequested = false;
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
        if (!stopRequested) return false;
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
            const std::int64_t skip =
                testSector(chunk.bytes.sub(static_cast<std::size_t>(index * kSectorSize), kSectorSize),
                           chunk.offset + index * kSectorSize, rows);
            if (stopped()) return false;
            // A skip never carries the scan past the end of the disk.
            index += 1 + std::min(skip, std::max<std::int64_t>(0, diskSectors - chunkSector - index - 1));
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
    // Every test wants 0xEB (a jump) or 'H' first; most sectors are rejected here.
    const std::uint8_t first = sector.u8(0);
    if (first != 0xEB && first != 'H') return 0;
    const std::int64_t startSector = diskPosition / kSectorSize;
    const BootClassification found = classifyBootSector(sector, kDeepRules);

    if (found.kind == BootKind::NTFS) {
        const std::int64_t megabytes = megabytesOf(found.sectors);
        if (megabytes <= 0) return 0;
        addDeepRow({"NTFS", "", ntfsSizeText(megabytes), startSector}, rows);
        owner.status("found NTFS " + std::to_string(++ntfsCount) + "...");
        return skipVolumeSize ? static_cast<std::int64_t>(std::min<std::uint64_t>(found.sectors, kMaxSectors)) : 0;
    }
    if (isFatFamily(found.kind)) {
        owner.status(fatFoundStatus(found.kind));
        const std::int64_t megabytes = megabytesOf(found.sectors);
        if (found.kind == BootKind::FatUnknown || megabytes <= 0) return 0;
        addDeepRow({fatFileSystem(found.kind), "", fatSizeText(megabytes), startSector}, rows);
        return skipVolumeSize ? static_cast<std::int64_t>(std::min<std::uint64_t>(found.sectors, kMaxSectors)) : 0;
    }
    // The header lies 1024 bytes into its volume, so the volume starts two sectors earlier.
    if (looksLikeHfsPlusHeader(sector) && diskPosition >= kHfsHeaderOffset) {
        const HfsHeaderFields header = parseHfsHeader(sector);
        const std::uint64_t bytes = static_cast<std::uint64_t>(header.blockSize) * header.totalBlocks;
        const std::uint64_t megabytes = bytes >> 20;
        if (megabytes < 1 || megabytes > 20971519) return 0;
        owner.status("found HFS+...");
        addDeepRow({"HFS+", "", fatSizeText(static_cast<std::int64_t>(megabytes)),
                    (diskPosition - kHfsHeaderOffset) / kSectorSize},
                   rows);
        return skipVolumeSize ? static_cast<std::int64_t>(bytes / kSectorSize) : 0;
    }
    return 0;
}

void Partition::addDeepRow(VolumeInfo row, std::vector<VolumeInfo>& rows) {
    row.volumeNumber = std::to_string(deepVolumeNumber++);
    rows.push_back(row);
    if (rowFound) rowFound(rows.back());
}

}  // namespace quillon
