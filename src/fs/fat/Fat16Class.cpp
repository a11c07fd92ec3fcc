// The FAT16 engine: a fixed root directory before the data area, 16-bit FAT entries.
#include "fs/fat/Fat16Class.h"

#include "disk/readWriteInterface.h"
#include <algorithm>

#include "fs/fat/FatSlotRules.h"

namespace quillon {

std::vector<std::uint8_t> Fat16Class::readRootDirectory() {
    // The buffer is zero-filled first, so it comes back as zeros when the seek fails.
    std::vector<std::uint8_t> root(static_cast<std::size_t>(rootBytes()), 0);
    if (!root.empty() && context.reader.seek(rootStart(), 0))
        context.reader.read(root.data(), static_cast<std::uint32_t>(root.size()));
    return root;
}

FatEngine::AdvancedKind Fat16Class::advancedKind() const {
    AdvancedKind kind;
    kind.tableSearch = {FatTableSignature::Fat16, false, true};
    kind.searchStatus = "Finding Fat entries....";
    kind.linkStatus = "Maintaining Tree Structure for Tree Control";
    kind.sectorStatus = true;
    return kind;
}

bool Fat16Class::scanAccepts(ByteView slot, std::uint64_t clusterLimit) const {
    return fat16ScanAccepts(slot, clusterLimit);
}

AdvancedOffer Fat16Class::makeOffer() const {
    AdvancedOffer offer;
    offer.kind = kind();
    offer.entryLabel = "FAT_ENTRY:";
    offer.entryPositions = fatTablePositions;
    offer.sectorsPerCluster = clusterChoices({"4", "8", "16", "2", "32", "64", "128"});
    return offer;
}

std::int64_t Fat16Class::advancedRootStart(std::int64_t volumeBytes, std::int64_t bytesPerCluster) {
    // A non-positive cluster size would divide by zero below, so it gives 0.
    if (bytesPerCluster <= 0) return 0;
    const std::int64_t n = volumeBytes / bytesPerCluster;
    // Two bytes per cluster, rounded up to 512 and always one sector more: 1 GiB with 32 KiB
    // clusters gives n 32768, r 66048, and a result of 136192.
    const std::int64_t r = (2 * n / 512 + 1) * 512;
    return 2 * (2048 + r);
}

std::int64_t Fat16Class::fallbackClusterOrigin() const {
    // Without a usable boot sector, clusters are taken to start right after a root of
    // kAdvancedRootBytes at the guessed root position.
    return advancedRootStart(volumeBytes, bytesPerCluster) + kAdvancedRootBytes;
}

// The fixed root lies right before cluster 2.
std::vector<FatEngine::Stretch> Fat16Class::rootStretches() {
    const std::int64_t origin = clusterOrigin();
    // A rejected boot sector, or a root size of 0, falls back to kAdvancedRootBytes. The max keeps
    // the start from going negative when the origin is smaller than that.
    const std::int64_t bytes = bootAccepted && rootBytes() > 0 ? rootBytes() : kAdvancedRootBytes;
    return {{std::max<std::int64_t>(origin - bytes, 0), origin}};
}

}  // namespace quillon
