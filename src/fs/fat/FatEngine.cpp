// What FAT12, FAT16 and FAT32 share: the walk of slots and long names, and extraction.
#include "fs/fat/FatEngine.h"

#include <algorithm>
#include <array>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "fs/AttributeText.h"
#include "fs/ByteSink.h"
#include "fs/RecordLinks.h"

namespace quillon {

bool FatEngine::parse(RecoveryMode mode) {
    if (mode == RecoveryMode::Advanced) return parseAdvanced();
    advanced = false;
    attachVolume();
    insertVolumeItem();
    volumeBytes = listedVolumeBytes();
    if (!parseBootSector()) {
        context.host.message(bootSectorRefusal());
        return false;
    }
    context.host.status(walkStatus());
    walkRootDirectory();
    context.host.status("maintaining tree Structure in vector...");
    linkRecords();
    context.host.status("Creating Tree Structure....");
    context.host.status("Tree Structure Created.");
    return true;
}

// Any formatter's boot sector is taken when its parameter block makes sense.
bool FatEngine::parseBootSector() {
    std::array<std::uint8_t, kSectorSize> sector{};
    context.reader.seek(0, 0);
    context.reader.read(sector.data(), sector.size());
    boot = FatBootSector::parse(ByteView(sector.data(), sector.size()));
    if (!acceptsBootSector(boot)) return false;
    bytesPerCluster = boot.bytesPerCluster();
    fatOffset = std::int64_t{boot.reservedSectors} * boot.bytesPerSector;
    const auto fatBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(boot.sectorsPerFat(), 1u << 24)) *
                          boot.bytesPerSector;
    fat = FatTable(context.reader, fatOffset, fatBytes, fatKind());
    // The clusters the volume holds: from the parameter block, or from the row's size.
    const std::int64_t dataBytes = static_cast<std::int64_t>(boot.totalSectors()) * boot.bytesPerSector - dataStart();
    const std::int64_t sized = dataBytes > 0 ? dataBytes : volumeBytes - dataStart();
    clusterCount = sized > 0 ? static_cast<std::uint64_t>(sized / bytesPerCluster) : 0;
    clusterCount = std::min<std::uint64_t>(clusterCount, fat.entryCount() > 2 ? fat.entryCount() - 2 : 0);
    return true;
}

std::int64_t FatEngine::clusterPosition(std::uint32_t cluster) const { return geometry().position(cluster); }

std::uint32_t FatEngine::nextCluster(std::uint32_t cluster) {
    if (context.driveFormatted) return FatTable::kEnd;
    if (refusesClustersSeenBefore() && !chainVisited.insert(cluster).second && extractionCount == 0)
        return FatTable::kEnd;
    return FatFamilyEngine::nextCluster(cluster);
}

ClusterGeometry FatEngine::geometry() const {
    return {advanced ? advancedOrigin : dataStart(), bytesPerCluster, clusterCount};
}

std::vector<std::uint8_t> FatEngine::readChain(std::uint32_t first) {
    const auto clusters = collectClusters(first, clusterCount, geometry(), {},
                                          [this](std::uint32_t cluster) { return nextCluster(cluster); });
    return readClusters(context.reader, clusters, geometry());
}

void FatEngine::walkRootDirectory() {
    records.clear();
    walkedClusters.clear();
    const std::vector<std::uint8_t> root = readRootDirectory();
    if (root.size() < FatDirEntry::kSize) return;
    // Record 0 stands for the root; it takes the first slot's fields.
    FatEntryRecord dummy;
    const FatDirEntry first = FatDirEntry::parse(ByteView(root.data(), FatDirEntry::kSize));
    dummy.attribute = first.attribute;
    dummy.name = kRootName;
    records.push_back(dummy);
    FolderClusters folders;
    LongName pending;
    walkSlots(root, 0, true, 0, folders, pending);
}

// Slots of one folder's bytes: long-name pieces gathered, each short entry kept as a
// record, each folder walked at once, so records come in walk order.
bool FatEngine::walkSlots(const std::vector<std::uint8_t>& bytes, std::int32_t parent, bool isRoot, int depth,
                          FolderClusters& folders, LongName& pending) {
    for (std::size_t offset = 0; offset + FatDirEntry::kSize <= bytes.size(); offset += FatDirEntry::kSize) {
        if ((offset / FatDirEntry::kSize) % 256 == 0 && context.control.checkpoint()) return true;
        const FatDirEntry slot = FatDirEntry::parse(ByteView(bytes.data() + offset, FatDirEntry::kSize));
        if (slot.isEnd()) {
            // The root is read to its end, so entries behind an end mark are found too.
            if (!isRoot && zeroSlotEndsFolder()) return true;
            continue;
        }
        if (slot.isLongName()) {
            collectLongName(slot, pending);
            continue;
        }
        if (slot.isDot()) continue;
        const RecordRef folder = addWalked(makeRecord(slot, parent, pending), parent, folders, isRoot);
        if (folder != kNoRecord) walkFolder(static_cast<std::int32_t>(folder), depth + 1);
    }
    return false;
}

void FatEngine::mergeSameFolder(FatEntryRecord& earlier, const FatEntryRecord& later, bool isRoot) {
    earlier.name = later.name;
    if (isRoot) earlier.deleted = later.deleted;
}

// A folder along its chain, to the end of the chain: every cluster once, a cluster
// walked before (by any folder) ends it, and it must begin with its "." entry.
void FatEngine::walkFolder(std::int32_t folder, int depth) {
    if (depth > kMaxDepth) return;
    std::uint32_t cluster = recordAt(folder).firstCluster();
    FolderClusters folders;
    LongName pending;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bytesPerCluster));
    for (bool first = true; isDataCluster(cluster) && walkedClusters.insert(cluster).second; first = false) {
        std::fill(bytes.begin(), bytes.end(), 0);
        if (context.reader.seek(clusterPosition(cluster), 0))
            context.reader.read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (first && bytes[0] != '.') return;  // not a folder's cluster (any more)
        if (walkSlots(bytes, folder, false, depth, folders, pending)) return;
        const std::uint32_t next = nextCluster(cluster);
        if (next == FatTable::kEnd || next == 0) return;
        cluster = next;
    }
}

void FatEngine::collectLongName(const FatDirEntry& slot, LongName& pending) {
    if (!pending.collecting) {
        pending = LongName{};
        pending.collecting = true;
        pending.deleted = slot.isDeleted();
    }
    // A run longer than any name: the extra piece is dropped and later ones start over.
    if (pending.pieces.size() == kLongNameSlots) {
        pending.collecting = false;
        return;
    }
    pending.pieces.push_back(slot.longNamePiece());
}

FatEntryRecord FatEngine::makeRecord(const FatDirEntry& slot, std::int32_t parent, LongName& pending) {
    FatEntryRecord record;
    record.attribute = slot.attribute;
    record.creationTenths = slot.creationTenths;
    record.creationTime = slot.creationTime;
    record.creationDate = slot.creationDate;
    record.accessDate = slot.accessDate;
    record.firstClusterHigh = slot.firstClusterHigh;
    record.writeTime = slot.writeTime;
    record.writeDate = slot.writeDate;
    record.firstClusterLow = slot.firstClusterLow;
    record.size = slot.size;
    record.parentIndex = parent;
    record.ownIndex = static_cast<std::int32_t>(records.size());
    if (!pending.pieces.empty()) {
        // The piece nearest the short entry holds the first characters.
        for (auto piece = pending.pieces.rbegin(); piece != pending.pieces.rend(); ++piece) record.name += *piece;
        record.deleted = pending.deleted ? 1 : 0;
    } else {
        record.name = slot.shortName();
        record.deleted = slot.isDeleted() ? 1 : 0;
    }
    pending = LongName{};
    return record;
}

bool FatEngine::drawnDeleted(RecordRef child, RecordRef folder) const {
    return isDeleted(child) || (isFolder(child) && isDeleted(folder));
}

std::uint64_t FatEngine::sizeForSaving(RecordRef record) const {
    return isValidRecord(record) ? recordAt(record).size : 0;
}

EntryFacts FatEngine::facts(RecordRef record) {
    EntryFacts out;
    if (!isValidRecord(record)) return out;
    const FatEntryRecord& entry = recordAt(record);
    out.size = entry.isFolder() ? 0 : entry.size;
    out.created = dosStamp(entry.creationDate, entry.creationTime);
    out.accessed = dosStamp(entry.accessDate, 0, true);
    out.modified = dosStamp(entry.writeDate, entry.writeTime);
    out.attributes = fatAttributeText(entry.attribute);
    return out;
}

FatEngine::HostTimes FatEngine::hostTimes(RecordRef record) const {
    const FatEntryRecord& entry = recordAt(record);
    return {dosHostTime(entry.accessDate, 0), dosHostTime(entry.writeDate, entry.writeTime)};
}

// The clusters of a file: its chain, or, where the chain is gone (a deleted file whose
// FAT entries were cleared, or a formatted drive), the clusters that follow in number
// order. Never more than the size needs, never a cluster twice.
bool FatEngine::writeContent(RecordRef record, ByteSink& sink) {
    if (!isValidRecord(record)) return false;
    if (refusesClustersSeenBefore() && extractionCount < UINT16_MAX) ++extractionCount;
    const FatEntryRecord& entry = recordAt(record);
    if (entry.size == 0) return true;
    if (!isDataCluster(entry.firstCluster())) return false;
    const std::uint64_t wanted = (entry.size + static_cast<std::uint64_t>(bytesPerCluster) - 1) / bytesPerCluster;
    const ChainRules rules{context.driveFormatted, entry.isDeleted()};
    const auto clusters = collectClusters(entry.firstCluster(), wanted, geometry(), rules,
                                          [this](std::uint32_t cluster) { return nextCluster(cluster); });
    return writeClusters(context.reader, clusters, geometry(), entry.size, sink);
}

}  // namespace quillon
