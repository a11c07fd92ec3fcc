// The exFAT engine: entry sets, directories along their chains or contiguous.
#include "fs/fat/Fat64Class.h"

#include <algorithm>
#include <array>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "fs/AttributeText.h"
#include "fs/ByteSink.h"
#include "fs/fat/ExFatDirEntrySet.h"
#include "fs/RecordLinks.h"

namespace quillon {

namespace {

constexpr std::uint64_t kLargestDirectory = 256ull << 20;  // the format's limit

}  // namespace

bool Fat64Class::parse(RecoveryMode mode) {
    if (mode == RecoveryMode::Advanced) return parseAdvanced();
    attachVolume();
    insertVolumeItem();
    if (!parseBootSector()) {
        context.host.message("Selected Drive is not in exFat Format");
        return false;
    }
    context.host.status("processing file and directory entries...");
    context.host.status("Finding Fat64 File And Directory entries recursively....");
    walkRootDirectory();
    linkRecords();
    context.host.status("creating tree Structure...");
    context.host.finished("done...");
    return true;
}

bool Fat64Class::parseBootSector() {
    std::array<std::uint8_t, kSectorSize> sector{};
    if (!context.reader.seek(0, 0) || !context.reader.read(sector.data(), sector.size())) {
        context.host.message("cannot read file");
        return false;
    }
    const auto parsed = ExFatBootSector::parse(ByteView(sector.data(), sector.size()));
    if (!parsed) return false;
    boot = *parsed;
    const std::int64_t bytesPerSector = boot.bytesPerSector();
    // The clusters the volume holds: the boot sector's count, within the volume's size.
    // Clusters past the disk's end hold nothing; a damaged count of 2^32 would have
    // every walk and file reach for them.
    const std::int64_t volumeBytes = listedVolumeBytes();
    const std::int64_t heapStart = std::int64_t{boot.heapOffset} * bytesPerSector;
    if (volumeBytes > 0 && heapStart >= volumeBytes) return false;  // no cluster would lie on the volume
    std::uint64_t clusters = boot.clusterCount;
    if (clusters == 0 && volumeBytes > heapStart) clusters = static_cast<std::uint64_t>((volumeBytes - heapStart) / boot.bytesPerCluster());
    const std::int64_t reachable = volumeBytesBound() - heapStart;
    clusters = std::min<std::uint64_t>(clusters, reachable > 0 ? static_cast<std::uint64_t>(reachable) / boot.bytesPerCluster() : 0);
    geometry = {heapStart, boot.bytesPerCluster(), clusters};
    fat = FatTable(context.reader, std::int64_t{boot.fatOffset} * bytesPerSector,
                   std::int64_t{boot.fatLength} * bytesPerSector, FatTable::Kind::ExFat);
    return true;
}

std::vector<std::uint32_t> Fat64Class::directoryClusters(std::uint32_t first, bool contiguous,
                                                         std::uint64_t dataLength) {
    const auto bytesPerCluster = static_cast<std::uint64_t>(geometry.bytesPerCluster);
    if (bytesPerCluster == 0) return {};
    const std::uint64_t wanted =
        contiguous ? (std::min(dataLength, kLargestDirectory) + bytesPerCluster - 1) / bytesPerCluster
                   : kLargestDirectory / bytesPerCluster;
    // A cluster walked before is not decoded again: its folder was listed already.
    return claimClusters(collectClusters(first, wanted, geometry, {contiguous, false},
                                         [this](std::uint32_t cluster) { return nextCluster(cluster); }));
}

std::vector<std::uint8_t> Fat64Class::readDirectory(std::uint32_t first, bool contiguous, std::uint64_t dataLength) {
    return readClusters(context.reader, directoryClusters(first, contiguous, dataLength), geometry);
}

// The root follows its chain to the end; record 0 stands for it.
void Fat64Class::walkRootDirectory() {
    records.clear();
    walkedClusters.clear();
    const std::vector<std::uint8_t> root = readDirectory(boot.rootCluster, false, 0);
    ExFatEntryRecord dummy;
    dummy.name = kRootName;
    dummy.attributes = 0x10;
    records.push_back(dummy);
    walkSets(root, 0, 0);
}

// The sets of one directory, each folder walked at once so records come in walk order.
// A directory is read whole first, so a set that crosses a cluster's end is complete.
void Fat64Class::walkSets(const std::vector<std::uint8_t>& bytes, std::int32_t parent, int depth) {
    const ByteView directory(bytes.data(), bytes.size());
    FolderClusters folders;
    for (std::size_t offset = 0; offset + kExFatEntrySize <= bytes.size();) {
        if ((offset / kExFatEntrySize) % 256 == 0 && context.control.checkpoint()) return;
        auto set = decodeExFatSet(directory, offset);
        if (!set) {
            offset += kExFatEntrySize;
            continue;
        }
        offset += set->entries * kExFatEntrySize;
        const RecordRef folder = addWalked(std::move(set->record), parent, folders, false);
        if (folder == kNoRecord || depth >= kMaxDepth) continue;
        const ExFatEntryRecord& record = recordAt(folder);
        const std::vector<std::uint8_t> entries = readDirectory(record.firstCluster, record.contiguous(), record.dataLength);
        walkSets(entries, static_cast<std::int32_t>(folder), depth + 1);
    }
}

std::uint64_t Fat64Class::sizeForSaving(RecordRef record) const {
    return isValidRecord(record) ? recordAt(record).validDataLength : 0;
}

EntryFacts Fat64Class::facts(RecordRef record) {
    EntryFacts out;
    if (!isValidRecord(record)) return out;
    const ExFatEntryRecord& entry = recordAt(record);
    out.size = entry.isFolder() ? 0 : entry.dataLength;
    out.created = exfatStamp(entry.createTimestamp, entry.create10ms, entry.createUtcOffset);
    out.accessed = exfatStamp(entry.accessTimestamp, 0, entry.accessUtcOffset);
    out.modified = exfatStamp(entry.modifyTimestamp, entry.modify10ms, entry.modifyUtcOffset);
    out.attributes = fatAttributeText(entry.attributes & 0xFF);
    return out;
}

// A file's clusters can hold no more than the volume.
std::uint64_t Fat64Class::lengthOnDisk(const ExFatEntryRecord& record) const {
    const std::uint64_t volume = geometry.clusterCount * static_cast<std::uint64_t>(geometry.bytesPerCluster);
    return std::min(record.dataLength, volume);
}

Fat64Class::HostTimes Fat64Class::hostTimes(RecordRef record) const {
    const ExFatEntryRecord& entry = recordAt(record);
    return {exfatHostTime(entry.accessTimestamp, 0, entry.accessUtcOffset),
            exfatHostTime(entry.modifyTimestamp, entry.modify10ms, entry.modifyUtcOffset)};
}

// The valid data from the clusters (its chain, or the clusters that follow one
// another), then zeros up to the file's length.
bool Fat64Class::writeContent(RecordRef record, ByteSink& sink) {
    if (!isValidRecord(record)) return false;
    const ExFatEntryRecord& entry = recordAt(record);
    const std::uint64_t length = lengthOnDisk(entry);
    const std::uint64_t valid = std::min(entry.validDataLength, length);
    if (length == 0) return true;
    if (!geometry.isData(entry.firstCluster)) return false;
    const auto bytesPerCluster = static_cast<std::uint64_t>(geometry.bytesPerCluster);
    const ChainRules rules{context.driveFormatted || entry.contiguous(), entry.isDeleted()};
    const auto clusters = collectClusters(entry.firstCluster, (valid + bytesPerCluster - 1) / bytesPerCluster, geometry,
                                          rules, [this](std::uint32_t cluster) { return nextCluster(cluster); });
    if (!writeClusters(context.reader, clusters, geometry, valid, sink)) return false;
    return sink.writeZeros(length - valid);
}

}  // namespace quillon
