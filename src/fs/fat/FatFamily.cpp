// What the FAT family shares.
#include "fs/fat/FatFamily.h"

#include <algorithm>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "fs/RecordLinks.h"
#include "fs/fat/ExFatEntryRecord.h"
#include "fs/fat/FatEntryRecord.h"

namespace quillon {

namespace {

// Each 1 MiB chunk of a volume scan checks once for a stop and moves the progress bar once.
constexpr std::int64_t kScanChunk = 1 << 20;

}  // namespace

template <typename Record>
std::optional<std::vector<RecordRef>> FatFamilyEngine<Record>::topLevel() const {
    std::vector<RecordRef> top;
    for (std::size_t i = 1; i < records.size(); ++i)
        if (records[i].parentIndex == 0 && !records[i].isVolumeLabel()) top.push_back(static_cast<RecordRef>(i));
    return top;
}

template <typename Record>
std::string FatFamilyEngine<Record>::fillStatus(RecordRef record) const {
    return "filling entry =" + std::to_string(record) + " in tree ";
}

template <typename Record>
bool FatFamilyEngine<Record>::isValidRecord(RecordRef record) const {
    return record >= 0 && record < static_cast<RecordRef>(records.size());
}

template <typename Record>
bool FatFamilyEngine<Record>::isFolder(RecordRef record) const {
    return isValidRecord(record) && recordAt(record).isFolder();
}

template <typename Record>
bool FatFamilyEngine<Record>::hasChildren(RecordRef record) const {
    return isValidRecord(record) && recordAt(record).firstChild != kNoRecord;
}

template <typename Record>
std::vector<RecordRef> FatFamilyEngine<Record>::children(RecordRef record) const {
    return childrenOf(records, record);
}

template <typename Record>
bool FatFamilyEngine<Record>::isDeleted(RecordRef record) const {
    return isValidRecord(record) && recordAt(record).isDeleted();
}

template <typename Record>
std::u16string FatFamilyEngine<Record>::name(RecordRef record) const {
    return isValidRecord(record) ? recordAt(record).name : std::u16string();
}

template <typename Record>
void FatFamilyEngine<Record>::renameRecord(RecordRef record, const std::u16string& newName) {
    if (isValidRecord(record)) recordAt(record).name = newName;
}

template <typename Record>
void FatFamilyEngine<Record>::linkRecords() {
    linkByParent(records);
}

template <typename Record>
std::vector<std::int64_t> FatFamilyEngine<Record>::findFatTables(std::int64_t limit) {
    return findFatTablePositions(context.reader, context.control, context.host, volumeBytes, limit, fatTableSearch());
}

template <typename Record>
std::uint32_t FatFamilyEngine<Record>::nextCluster(std::uint32_t cluster) {
    // On a formatted drive every chain ends after its first cluster, whatever the table holds.
    if (context.driveFormatted) return FatTable::kEnd;
    return fat.next(cluster);
}

template <typename Record>
RecordRef FatFamilyEngine<Record>::addWalked(Record record, std::int32_t parent, FolderClusters& folders,
                                             bool isRoot) {
    record.parentIndex = parent;
    record.ownIndex = static_cast<std::int32_t>(records.size());
    if (!record.isFolder()) {
        records.push_back(std::move(record));
        return kNoRecord;
    }
    // The map is keyed by first cluster; a hit means an earlier folder starts there, and this
    // record is merged into it and never appended.
    const auto same = folders.find(firstClusterOf(record));
    if (same != folders.end()) {
        mergeSameFolder(recordAt(same->second), record, isRoot);
        return kNoRecord;
    }
    // The index is read before the move empties `record`.
    const std::int32_t index = record.ownIndex;
    folders.emplace(firstClusterOf(record), index);
    records.push_back(std::move(record));
    return index;
}

template <typename Record>
std::vector<std::uint32_t> FatFamilyEngine<Record>::claimClusters(std::vector<std::uint32_t> clusters) {
    const auto walked = std::find_if(clusters.begin(), clusters.end(),
                                     [this](std::uint32_t cluster) { return walkedClusters.count(cluster) > 0; });
    clusters.erase(walked, clusters.end());
    walkedClusters.insert(clusters.begin(), clusters.end());
    return clusters;
}

template <typename Record>
void FatFamilyEngine<Record>::prepareSearch() {
    attachVolume();
    volumeBytes = listedVolumeBytes();
    bootAccepted = parseBootSector();
}

template <typename Record>
void FatFamilyEngine<Record>::restartAdvanced() {
    // walkedClusters is cleared along with the records, or a second parse would treat the first
    // parse's clusters as walked and cut its chains short.
    attachVolume();
    restartTree();
    records.clear();
    walkedClusters.clear();
    volumeBytes = listedVolumeBytes();
}

template <typename Record>
std::int64_t FatFamilyEngine<Record>::chosenPosition(std::int64_t choice, const std::vector<std::int64_t>& positions) {
    // A choice that validChoice rejects gives 0. For three positions, choice 2 gives positions[2].
    return validChoice(choice, positions.size()) ? positions[static_cast<std::size_t>(choice)] : 0;
}

template <typename Record>
void FatFamilyEngine<Record>::scanVolume(std::size_t lookAhead, std::int64_t progressEnd,
                                         const std::function<void(const ScanChunk&)>& examine) {
    foundEntryPositions.clear();
    context.host.progressRange(0, progressEnd);
    VolumeScan(context.reader, volumeBytes, kScanChunk, lookAhead).run([&](const ScanChunk& chunk) {
        // A stop is answered and the scan ends; entries found so far are kept for the build.
        if (context.control.checkpoint()) {
            context.control.answerStop();
            return false;
        }
        // Offset over volume size, scaled: 512 MiB into a 1 GiB volume with progressEnd 1000
        // reports 500.
        const double done = static_cast<double>(chunk.offset) / static_cast<double>(volumeBytes);
        context.host.progressPosition(static_cast<std::int64_t>(done * static_cast<double>(progressEnd)));
        examine(chunk);
        return true;
    });
}

template <typename Record>
void FatFamilyEngine<Record>::buildFound(FoundEntrySource<Record>& source, Record root, Record orphans) {
    root.name = kRootName;
    orphans.name = kOrphanName;
    // Root and orphans are pushed first so that the build's records start at index 2; the orphan
    // folder's ownIndex must match its slot 1.
    orphans.ownIndex = 1;
    records.push_back(std::move(root));
    records.push_back(std::move(orphans));
    FoundEntryBuild<Record>(source, records).run(foundEntryPositions);
}

// The member definitions live in this file, so only these two record kinds are instantiated and
// can be linked.
template class FatFamilyEngine<FatEntryRecord>;
template class FatFamilyEngine<ExFatEntryRecord>;

}  // namespace quillon
