// exFAT Advanced mode: the FAT copies and heap starts offered for a damaged volume,
// the scan of the whole volume for entry sets, and the tree built from what it found
// with the FAT copy, heap start and cluster size the user chose.
#include "fs/fat/Fat64Class.h"

#include <algorithm>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "disk/VolumeScan.h"
#include "fs/fat/ExFatDirEntrySet.h"
#include "fs/fat/FatSearch.h"
#include "fs/fat/FatSlotRules.h"
#include "fs/fat/FoundEntryBuild.h"

namespace quillon {

namespace {

constexpr std::size_t kLargestSet = (2 + kExFatMaxNameEntries) * kExFatEntrySize;
constexpr std::int64_t kLargestShift = 16;  // 32 MiB clusters, the format's largest
constexpr std::uint64_t kLargestRoot = 65536;
const std::vector<std::string> kShiftChoices{"8", "9", "10", "11"};

}  // namespace

// The engine's side of the build from found entry sets.
class ExFatFoundSets : public FoundEntrySource<ExFatEntryRecord> {
public:
    // The root: its clusters, or where its label (or the first set) lies when that is
    // outside the heap as chosen.
    ExFatFoundSets(Fat64Class& engine, std::vector<std::uint32_t> rootClusters, std::int64_t root)
        : engine(engine), rootClusters(std::move(rootClusters)), root(root) {}

    std::optional<FoundEntry<ExFatEntryRecord>> decodeAt(std::int64_t position) override {
        const auto window = static_cast<std::size_t>(
            std::clamp<std::int64_t>(engine.volumeBytes - position, 0, static_cast<std::int64_t>(kLargestSet)));
        const std::vector<std::uint8_t> bytes = readBytesAt(engine.context.reader, position, window);
        auto set = decodeExFatSet(ByteView(bytes.data(), bytes.size()), 0);
        if (!set) return std::nullopt;
        FoundEntry<ExFatEntryRecord> entry{std::move(set->record), position, {}};
        for (std::size_t i = 1; i < set->entries; ++i)
            entry.covered.push_back(position + static_cast<std::int64_t>(i * kExFatEntrySize));
        return entry;
    }

    std::vector<FoundEntry<ExFatEntryRecord>> folderEntries(const ExFatEntryRecord& folder) override {
        return entriesIn(engine.directoryClusters(folder.firstCluster, folder.contiguous(), folder.dataLength));
    }

    std::vector<FoundEntry<ExFatEntryRecord>> rootEntries() override {
        engine.walkedClusters.insert(rootClusters.begin(), rootClusters.end());
        return entriesIn(rootClusters);
    }

    bool isFolder(const ExFatEntryRecord& record) const override { return record.isFolder(); }
    bool inRoot(std::int64_t position) const override {
        const ClusterGeometry& geometry = engine.geometry;
        if (rootClusters.empty()) return position >= root && position < root + geometry.bytesPerCluster;
        return std::any_of(rootClusters.begin(), rootClusters.end(), [&](std::uint32_t cluster) {
            return position >= geometry.position(cluster) && position < geometry.position(cluster) + geometry.bytesPerCluster;
        });
    }
    bool stopRequested() override { return engine.context.control.checkpoint(); }

private:
    // A directory's clusters are read whole, so a set that crosses from one cluster
    // into the next is complete.
    std::vector<FoundEntry<ExFatEntryRecord>> entriesIn(const std::vector<std::uint32_t>& clusters) {
        std::vector<FoundEntry<ExFatEntryRecord>> entries;
        const std::vector<std::uint8_t> bytes = readClusters(engine.context.reader, clusters, engine.geometry);
        const ByteView directory(bytes.data(), bytes.size());
        const auto clusterBytes = static_cast<std::size_t>(engine.geometry.bytesPerCluster);
        const auto at = [&](std::size_t where) {
            return engine.geometry.position(clusters[where / clusterBytes]) + static_cast<std::int64_t>(where % clusterBytes);
        };
        for (std::size_t offset = 0; offset + kExFatEntrySize <= bytes.size();) {
            auto set = decodeExFatSet(directory, offset);
            if (!set) {
                offset += kExFatEntrySize;
                continue;
            }
            FoundEntry<ExFatEntryRecord> entry{std::move(set->record), at(offset), {}};
            for (std::size_t i = 1; i < set->entries; ++i) entry.covered.push_back(at(offset + i * kExFatEntrySize));
            entries.push_back(std::move(entry));
            offset += set->entries * kExFatEntrySize;
        }
        return entries;
    }

    Fat64Class& engine;
    std::vector<std::uint32_t> rootClusters;
    std::int64_t root;
};

AdvancedOffer Fat64Class::findStructures(std::int64_t limit) {
    prepareSearch();
    context.host.status("Finding Fat64 entries....");
    const std::int64_t searchLimit = advancedSearchLimit(limit);
    fatTablePositions = findFatTables(searchLimit);
    heapPositions = findHeapOffsets(searchLimit);
    // The boot sector knows where the heap starts: that comes first, and is offered
    // even when no sector looked like the heap's start.
    if (bootAccepted) {
        const std::int64_t heapStart = std::int64_t{boot.heapOffset} * boot.bytesPerSector();
        if (heapPositions.empty())
            heapPositions.push_back(heapStart);
        else
            heapPositions.front() = heapStart;
    }
    AdvancedOffer offer;
    offer.kind = kind();
    offer.entryLabel = "FAT64_ENTRY:";
    offer.entryPositions = fatTablePositions;
    offer.offersHeap = true;
    offer.heapPositions = heapPositions;
    offer.sectorsPerCluster = kShiftChoices;
    if (bootAccepted)
        offer.sectorsPerCluster.insert(offer.sectorsPerCluster.begin(), std::to_string(boot.sectorsPerClusterShift));
    return offer;
}

std::vector<std::int64_t> Fat64Class::findHeapOffsets(std::int64_t limit) {
    context.control.answerStop();
    return findHeapPositions(context.reader, context.control, volumeBytes, limit);
}

// Each run starts afresh: the engine can be parsed again with another choice. The
// list selections are the user's: without one, nothing is built.
bool Fat64Class::parseAdvanced() {
    restartAdvanced();
    if (context.tree) context.tree->expand(volumeItem, ExpandAction::Expand);
    const auto shift = choiceNumber(advancedChoice.sectorsPerCluster);
    if (advancedChoice.entry < 0 || !shift || *shift > kLargestShift) return false;
    bytesPerCluster = std::int64_t{kSectorSize} << *shift;
    scanForEntries();
    const std::int64_t fatTablePosition = chosenPosition(advancedChoice.entry, fatTablePositions);
    const std::int64_t heapPosition = chosenPosition(advancedChoice.heap, heapPositions);
    context.host.status("Maintaining TreeStructure for Tree Control");
    if (fatTablePosition > 0 && heapPosition > 0) {
        buildFromFoundEntries(heapPosition, fatTablePosition);
        linkRecords();
    }
    return true;
}

// Every 32-byte entry of the volume is tested; a set that passes is taken whole and
// the scan goes on after it.
void Fat64Class::scanForEntries() {
    rootPosition = -1;
    std::int64_t resumeAt = 0;
    scanVolume(kLargestSet, 1000, [&](const ScanChunk& chunk) {
        const std::size_t reported = foundEntryPositions.size();
        for (auto offset = static_cast<std::size_t>(std::max<std::int64_t>(resumeAt - chunk.offset, 0));
             offset < chunk.examined; offset += kExFatEntrySize) {
            const std::int64_t position = chunk.offset + static_cast<std::int64_t>(offset);
            const ByteView rest = chunk.bytes.sub(offset, std::min(kLargestSet, chunk.bytes.size() - offset));
            if (rootPosition < 0 && isExFatRootMarker(rest.sub(0, kExFatEntrySize))) rootPosition = position;
            const std::size_t taken = exFatScanAccepts(rest);
            if (taken == 0) continue;
            foundEntryPositions.push_back(position);
            offset += (taken - 1) * kExFatEntrySize;
            resumeAt = position + static_cast<std::int64_t>(taken * kExFatEntrySize);
        }
        if (foundEntryPositions.size() != reported)
            context.host.status("found Entry " + std::to_string(foundEntryPositions.size()) + " ");
    });
}

// The root directory: the cluster its label was found in and the clusters its chain
// goes on to; none when that lies outside the heap as chosen.
std::vector<std::uint32_t> Fat64Class::rootClusters(std::int64_t root) {
    if (root < geometry.firstClusterPosition) return {};
    const auto cluster = static_cast<std::uint64_t>((root - geometry.firstClusterPosition) / bytesPerCluster) + 2;
    if (!geometry.isData(cluster)) return {};
    return collectClusters(static_cast<std::uint32_t>(cluster), kLargestRoot, geometry, {},
                           [this](std::uint32_t at) { return fat.next(at); });
}

void Fat64Class::buildFromFoundEntries(std::int64_t heapPosition, std::int64_t fatTablePosition) {
    context.host.status("Maintaining directory Structure in AdvanceScanning");
    const std::int64_t heapBytes = std::max<std::int64_t>(volumeBytes - heapPosition, 0);
    geometry = {heapPosition, bytesPerCluster, static_cast<std::uint64_t>(heapBytes / bytesPerCluster)};
    const std::int64_t fatBytes = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(geometry.clusterCount + 2) * 4, 0, std::max<std::int64_t>(volumeBytes - fatTablePosition, 0));
    fat = FatTable(context.reader, fatTablePosition, fatBytes, FatTable::Kind::ExFat);
    records.clear();
    walkedClusters.clear();
    if (!foundEntryPositions.empty()) {
        ExFatEntryRecord folder;
        folder.entryType = 0x85;
        folder.attributes = 0x10;
        const std::int64_t root = rootPosition >= 0 ? rootPosition : foundEntryPositions.front();
        ExFatFoundSets source(*this, rootClusters(root), root);
        buildFound(source, folder, folder);
    }
    foundEntryPositions.clear();
}

}  // namespace quillon
