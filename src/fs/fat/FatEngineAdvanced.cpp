// FAT16 and FAT32 Advanced mode: the FAT copies offered for a damaged volume, the scan
// of the whole volume for directory slots, and the tree built from what it found with
// the FAT copy and cluster size the user chose.
#include "fs/fat/FatEngine.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "disk/VolumeScan.h"
#include "fs/fat/FatSlotRules.h"

namespace quillon {

namespace {

constexpr std::int64_t kLargestDirectory = 2 << 20;  // 65,536 slots, the format's limit
constexpr std::int64_t kLargestChoice = 128;         // sectors per cluster
constexpr std::size_t kDistinctOrigins = 4096;       // the votes kept, whatever the volume holds
constexpr std::uint8_t kEndOfFolderAttribute = 0xCD;

}  // namespace

// The engine's side of the build from found slots.
class FatFoundSlots : public FoundEntrySource<FatEntryRecord> {
public:
    FatFoundSlots(FatEngine& engine, std::vector<FatEngine::Stretch> root)
        : engine(engine), root(std::move(root)),
          found(engine.foundEntryPositions.begin(), engine.foundEntryPositions.end()) {}

    std::optional<FoundEntry<FatEntryRecord>> decodeAt(std::int64_t position) override {
        return engine.decodeFoundSlot(position, found);
    }
    std::vector<FoundEntry<FatEntryRecord>> folderEntries(const FatEntryRecord& folder) override {
        return engine.foundFolderEntries(folder);
    }
    std::vector<FoundEntry<FatEntryRecord>> rootEntries() override { return engine.foundRootEntries(root); }
    bool isFolder(const FatEntryRecord& record) const override { return record.isFolder(); }
    bool inRoot(std::int64_t position) const override {
        return std::any_of(root.begin(), root.end(),
                           [position](const auto& stretch) { return position >= stretch.first && position < stretch.second; });
    }
    bool stopRequested() override { return engine.context.control.checkpoint(); }

private:
    FatEngine& engine;
    std::vector<FatEngine::Stretch> root;
    std::unordered_set<std::int64_t> found;
};

AdvancedOffer FatEngine::findStructures(std::int64_t limit) {
    prepareSearch();
    const AdvancedKind kind = advancedKind();
    if (kind.searchStatus) context.host.status(kind.searchStatus);
    fatTablePositions = findFatTables(advancedSearchLimit(limit));
    return makeOffer();
}

std::vector<std::string> FatEngine::clusterChoices(std::vector<std::string> usual) const {
    if (bootAccepted && boot.sectorsPerCluster != 0 && boot.sectorsPerCluster % 2 == 0)
        usual.insert(usual.begin(), std::to_string(boot.sectorsPerCluster));
    return usual;
}

bool FatEngine::parseAdvanced() {
    restartAdvanced();
    chainVisited.clear();
    const auto sectors = choiceNumber(advancedChoice.sectorsPerCluster);
    if (!sectors || *sectors == 0 || *sectors > kLargestChoice) return false;
    bootAccepted = parseBootSector();
    advanced = true;
    bytesPerCluster = *sectors * kSectorSize;
    prepareAdvanced(chosenPosition(advancedChoice.entry, fatTablePositions));
    scanForEntries();
    context.host.status("Maintaining directory Structure in AdvanceScanning");
    buildFromFoundEntries();
    context.host.status(advancedKind().linkStatus);
    linkRecords();
    return true;
}

// The FAT is read where the user chose, with an entry for every cluster the volume
// could hold at the chosen size.
void FatEngine::prepareAdvanced(std::int64_t fatTablePosition) {
    fatOffset = fatTablePosition;
    const std::int64_t clusters = volumeBytes / bytesPerCluster;
    const std::int64_t fatBytes = std::clamp<std::int64_t>(FatTable::bytesFor(clusters + 2, fatKind()), 0,
                                                           std::max<std::int64_t>(volumeBytes - fatOffset, 0));
    fat = FatTable(context.reader, fatOffset, fatBytes, fatKind());
    advancedOrigin = 0;
    clusterCount = 0;
    rootMarker = -1;
    originVotes.clear();
}

// Every 32-byte slot of the volume is tested by the kind's rules. On the way, each
// folder's "." and ".." slots say where cluster 2 lies, and FAT32 notes its root marker.
void FatEngine::scanForEntries() {
    const AdvancedKind kind = advancedKind();
    const auto clusterLimit = static_cast<std::uint64_t>(volumeBytes / bytesPerCluster);
    const std::int64_t volumeSectors = volumeBytes / kSectorSize;
    std::size_t reported = 0;
    scanVolume(FatDirEntry::kSize, kind.sectorStatus ? 100000 : 1000, [&](const ScanChunk& chunk) {
        if (kind.sectorStatus)
            context.host.status("currently at sector " + std::to_string(chunk.offset / kSectorSize) + " of " +
                                std::to_string(volumeSectors));
        for (std::size_t offset = 0; offset < chunk.examined; offset += FatDirEntry::kSize) {
            const ByteView slot = chunk.bytes.sub(offset, FatDirEntry::kSize);
            const std::int64_t position = chunk.offset + static_cast<std::int64_t>(offset);
            if (slot.u8(0) == '.') {
                const auto origin = clusterOriginOfDotPair(chunk.bytes.sub(offset, 2 * FatDirEntry::kSize), position,
                                                           bytesPerCluster);
                if (origin && (originVotes.size() < kDistinctOrigins || originVotes.count(*origin)))
                    ++originVotes[*origin];
                continue;
            }
            if (kind.rootMarker && rootMarker < 0 && isFat32RootMarker(slot)) rootMarker = position;
            if (scanAccepts(slot, clusterLimit)) foundEntryPositions.push_back(position);
        }
        if (!kind.sectorStatus && foundEntryPositions.size() != reported) {
            reported = foundEntryPositions.size();
            context.host.status("found file or directory =  " + std::to_string(reported) + " ");
        }
    });
}

// Cluster 2 lies where the boot sector says; without one, where most folders found
// say it does, else where the kind's own guess puts it.
std::int64_t FatEngine::settleClusterOrigin() const {
    if (bootAccepted) return dataStart();
    if (!originVotes.empty())
        return std::max_element(originVotes.begin(), originVotes.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    return fallbackClusterOrigin();
}

void FatEngine::buildFromFoundEntries() {
    advancedOrigin = settleClusterOrigin();
    const std::int64_t dataBytes = volumeBytes - advancedOrigin;
    const std::uint64_t tableClusters = fat.entryCount() > 2 ? fat.entryCount() - 2 : 0;
    clusterCount = dataBytes > 0 ? std::min(static_cast<std::uint64_t>(dataBytes / bytesPerCluster), tableClusters) : 0;
    records.clear();
    if (foundEntryPositions.empty()) return;
    FatEntryRecord root;
    root.attribute = FatDirEntry::kLongName;
    FatEntryRecord orphans;
    orphans.attribute = FatDirEntry::kDirectory;
    FatFoundSlots source(*this, rootStretches());
    buildFound(source, root, orphans);
}

// A found slot read where it lies: a long-name run names the slot right after it, when
// the scan took that slot for an entry too.
std::optional<FoundEntry<FatEntryRecord>> FatEngine::decodeFoundSlot(std::int64_t position,
                                                                     const std::unordered_set<std::int64_t>& found) {
    const auto window = static_cast<std::size_t>(
        std::clamp<std::int64_t>(volumeBytes - position, 0, (kLongNameSlots + 1) * FatDirEntry::kSize));
    const std::vector<std::uint8_t> bytes = readBytesAt(context.reader, position, window);
    const ByteView view(bytes.data(), bytes.size());
    FoundEntry<FatEntryRecord> entry;
    LongName pending;
    std::size_t offset = 0;
    for (; view.has(offset, FatDirEntry::kSize); offset += FatDirEntry::kSize) {
        const FatDirEntry slot = FatDirEntry::parse(view.sub(offset, FatDirEntry::kSize));
        if (!slot.isLongName()) break;
        collectLongName(slot, pending);
        entry.covered.push_back(position + static_cast<std::int64_t>(offset));
    }
    // A run cut at the volume's end, or followed by no entry, names nothing.
    if (!view.has(offset, FatDirEntry::kSize)) return std::nullopt;
    const FatDirEntry slot = FatDirEntry::parse(view.sub(offset, FatDirEntry::kSize));
    entry.position = position + static_cast<std::int64_t>(offset);
    if (slot.isEnd() || slot.isDot() || (offset > 0 && !found.count(entry.position))) return std::nullopt;
    entry.record = makeRecord(slot, 0, pending);
    return entry;
}

// A folder's clusters along its chain, each walked once, as long as a directory can
// be; its first cluster must begin with the "." slot.
std::vector<FoundEntry<FatEntryRecord>> FatEngine::foundFolderEntries(const FatEntryRecord& folder) {
    const std::uint32_t first = folder.firstCluster();
    if (!isDataCluster(first) || walkedClusters.count(first)) return {};
    const ClusterGeometry layout = geometry();
    const auto clusters =
        claimClusters(collectClusters(first, static_cast<std::uint64_t>(kLargestDirectory / bytesPerCluster), layout,
                                      {}, [this](std::uint32_t cluster) { return nextCluster(cluster); }));
    const std::vector<std::uint8_t> bytes = readClusters(context.reader, clusters, layout);
    if (bytes.empty() || bytes[0] != '.') return {};  // not a folder's cluster (any more)
    const auto clusterBytes = static_cast<std::size_t>(bytesPerCluster);
    return foundSlotsIn(bytes, false, [&](std::size_t offset) {
        return layout.position(clusters[offset / clusterBytes]) + static_cast<std::int64_t>(offset % clusterBytes);
    });
}

// The root read along its stretches; its clusters are walked.
std::vector<FoundEntry<FatEntryRecord>> FatEngine::foundRootEntries(const std::vector<Stretch>& root) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::size_t, std::int64_t>> starts;  // offset in bytes, volume position
    for (const auto& [begin, end] : root) {
        if (end <= begin || bytes.size() + static_cast<std::size_t>(end - begin) > kLargestDirectory) break;
        starts.emplace_back(bytes.size(), begin);
        const std::vector<std::uint8_t> piece = readBytesAt(context.reader, begin, static_cast<std::size_t>(end - begin));
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        if (begin >= clusterOrigin() && bytesPerCluster > 0)
            walkedClusters.insert(static_cast<std::uint32_t>((begin - clusterOrigin()) / bytesPerCluster + 2));
    }
    return foundSlotsIn(bytes, true, [&](std::size_t offset) {
        const auto piece = std::prev(std::upper_bound(starts.begin(), starts.end(), std::make_pair(offset, INT64_MAX)));
        return piece->second + static_cast<std::int64_t>(offset - piece->first);
    });
}

// The entries of a directory's bytes, long names gathered; the root is read to its
// end, a folder ends at its end mark where the kind says so.
std::vector<FoundEntry<FatEntryRecord>> FatEngine::foundSlotsIn(const std::vector<std::uint8_t>& bytes, bool isRoot,
                                                                 const std::function<std::int64_t(std::size_t)>& positionOf) {
    std::vector<FoundEntry<FatEntryRecord>> entries;
    LongName pending;
    std::vector<std::int64_t> pieces;
    for (std::size_t offset = 0; offset + FatDirEntry::kSize <= bytes.size(); offset += FatDirEntry::kSize) {
        const FatDirEntry slot = FatDirEntry::parse(ByteView(bytes.data() + offset, FatDirEntry::kSize));
        const std::int64_t position = positionOf(offset);
        if (slot.attribute == kEndOfFolderAttribute) break;
        if (slot.isEnd() && !isRoot && zeroSlotEndsFolder()) break;
        if (slot.isLongName()) {
            collectLongName(slot, pending);
            pieces.push_back(position);
            continue;
        }
        const bool label = (slot.attribute & FatDirEntry::kVolumeLabel) && !slot.isFolder();
        if (slot.isEnd() || slot.isDot() || label) {
            pending = LongName{};
            pieces.clear();
            continue;
        }
        entries.push_back({makeRecord(slot, 0, pending), position, std::move(pieces)});
        pieces.clear();
    }
    return entries;
}

}  // namespace quillon
