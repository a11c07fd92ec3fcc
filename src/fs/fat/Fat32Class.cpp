// The FAT32 engine: a root directory that is a cluster chain, 28-bit FAT entries.
#include "fs/fat/Fat32Class.h"

#include <array>

#include "disk/readWriteInterface.h"
#include <algorithm>

#include "fs/fat/FatSlotRules.h"

namespace quillon {

std::int64_t Fat32Class::dataStart() const {
    return (std::int64_t{boot.fatCount} * boot.sectorsPerFat32 + boot.reservedSectors) * boot.bytesPerSector;
}

// The root starts at the cluster the boot sector names and follows its chain.
std::vector<std::uint8_t> Fat32Class::readRootDirectory() {
    if (isDataCluster(boot.rootCluster)) return readChain(boot.rootCluster);
    return readRootFromFirstFatSector();
}

// Without a usable root cluster: the root is taken to start at cluster 2 and to run
// as long as the entries of the first FAT sector before the first end mark say.
std::vector<std::uint8_t> Fat32Class::readRootFromFirstFatSector() {
    std::array<std::uint8_t, kSectorSize> sector{};
    if (context.reader.seek(fatOffset, 0)) context.reader.read(sector.data(), sector.size());
    const ByteView entries(sector.data(), sector.size());
    std::uint32_t count = 0;
    while (count * 4 < 508 && entries.le32(count * 4) != 0x0FFFFFFF) ++count;
    std::vector<std::uint8_t> root;
    if (count < 2) return root;
    std::vector<std::uint32_t> clusters{2};
    for (std::uint32_t k = 2; k + 1 < count; ++k) clusters.push_back(fat.next(k));
    for (const std::uint32_t cluster : clusters) {
        if (!isDataCluster(cluster)) break;
        const std::size_t at = root.size();
        root.resize(at + static_cast<std::size_t>(bytesPerCluster), 0);
        if (context.reader.seek(clusterPosition(cluster), 0))
            context.reader.read(root.data() + at, static_cast<std::uint32_t>(bytesPerCluster));
    }
    return root;
}

FatEngine::AdvancedKind Fat32Class::advancedKind() const {
    AdvancedKind kind;
    kind.tableSearch = {FatTableSignature::Fat32, true, false};
    kind.linkStatus = "Maintaining TreeStructure for Tree Control";
    kind.rootMarker = true;
    return kind;
}

bool Fat32Class::scanAccepts(ByteView slot, std::uint64_t clusterLimit) const {
    return fat32ScanAccepts(slot, clusterLimit);
}

AdvancedOffer Fat32Class::makeOffer() const {
    AdvancedOffer offer;
    offer.kind = kind();
    offer.entryLabel = "FAT32_ENTRY:";
    offer.entryPositions = fatTablePositions;
    offer.sectorsPerCluster = clusterChoices({"2", "4", "16", "32", "64", "8"});
    return offer;
}

// The root's marker (its volume label or recycle bin) is its first slot; else the
// first entry found is taken for the root's second slot.
std::int64_t Fat32Class::fallbackClusterOrigin() const {
    if (rootMarker >= 0) return rootMarker;
    if (!foundEntryPositions.empty()) return std::max<std::int64_t>(foundEntryPositions.front() - 32, 0);
    return 0;
}

// The root is a chain: from the boot sector's root cluster, else from cluster 2.
std::vector<FatEngine::Stretch> Fat32Class::rootStretches() {
    const std::uint32_t first = bootAccepted && isDataCluster(boot.rootCluster) ? boot.rootCluster : 2;
    constexpr std::uint64_t kLargestRoot = 65536;  // clusters, far more than any root needs
    const auto clusters = collectClusters(first, kLargestRoot, geometry(), {},
                                          [this](std::uint32_t cluster) { return fat.next(cluster); });
    std::vector<Stretch> stretches;
    for (const std::uint32_t cluster : clusters)
        stretches.emplace_back(clusterPosition(cluster), clusterPosition(cluster) + bytesPerCluster);
    if (stretches.empty()) stretches.emplace_back(clusterOrigin(), clusterOrigin() + bytesPerCluster);
    return stretches;
}

}  // namespace quillon
