// Cluster lists of the FAT family and their bytes.
#include "fs/fat/FatChain.h"

#include <algorithm>
#include <unordered_set>

#include "disk/readWriteInterface.h"
#include "fs/ByteSink.h"
#include "fs/ExtentCopy.h"

namespace quillon {

namespace {

// Caps each stretch so that one read covers at most 1 MiB. With 4096-byte clusters, a stretch
// holds at most 256 clusters.
constexpr std::int64_t kReadPiece = 1 << 20;
constexpr std::uint32_t kEnd = 0xFFFFFFFF;

// Calls `use` with each stretch of consecutive clusters (first index, count), reads
// of at most 1 MiB each.
template <typename Use>
void forEachStretch(const std::vector<std::uint32_t>& clusters, std::int64_t bytesPerCluster, Use use) {
    // `i` advances by whole stretches, so each cluster belongs to exactly one stretch.
    for (std::size_t i = 0; i < clusters.size();) {
        std::size_t stretch = 1;
        // A stretch grows while the next cluster number is one higher and one more cluster still
        // fits in kReadPiece. With clusters {10, 11, 12, 20}, the stretches are (0, 3) and (3, 1).
        while (i + stretch < clusters.size() && clusters[i + stretch] == clusters[i] + stretch &&
               static_cast<std::int64_t>(stretch + 1) * bytesPerCluster <= kReadPiece)
            ++stretch;
        // If `use` returns false, the walk stops before the remaining stretches.
        if (!use(i, stretch)) return;
        i += stretch;
    }
}

void readStretch(readWriteInterface& reader, const ClusterGeometry& geometry, std::uint32_t first, std::size_t count,
                 std::uint8_t* out) {
    const std::size_t bytes = count * static_cast<std::size_t>(geometry.bytesPerCluster);
    // The bytes are zeroed first because the read's result is not checked. After a failed seek or
    // a short read, the unread part stays zero.
    std::fill(out, out + bytes, 0);
    if (reader.seek(geometry.position(first), 0)) reader.read(out, static_cast<std::uint32_t>(bytes));
}

}  // namespace

std::vector<std::uint32_t> collectClusters(std::uint32_t first, std::uint64_t wanted, const ClusterGeometry& geometry,
                                           ChainRules rules, const std::function<std::uint32_t(std::uint32_t)>& next) {
    std::vector<std::uint32_t> clusters;
    // A first cluster outside the data range, or a zero count, gives an empty list.
    if (!geometry.isData(first) || wanted == 0) return clusters;
    wanted = std::min<std::uint64_t>(wanted, geometry.clusterCount);
    // Each cluster enters the list at most once, so a looping chain ends the list instead of
    // repeating forever.
    std::unordered_set<std::uint32_t> seen{first};
    clusters.push_back(first);
    std::uint32_t cluster = first;
    // This is a local copy: once a free entry switches it on, the rest of the walk goes in number
    // order.
    bool inOrder = rules.inOrder;
    while (clusters.size() < wanted) {
        std::uint32_t following = cluster + 1;
        if (!inOrder) {
            following = next(cluster);
            // A free successor counts as a lost chain only when the rules allow it. For example,
            // if 5 points to 0, the list goes on with 6, 7 and so on.
            if (following == 0 && rules.inOrderWhenFree) {
                inOrder = true;
                following = cluster + 1;
            }
        }
        // The list ends at the end mark, at a cluster outside the volume, or at a cluster already
        // listed.
        if (following == kEnd || !geometry.isData(following) || !seen.insert(following).second) break;
        clusters.push_back(following);
        cluster = following;
    }
    return clusters;
}

bool writeClusters(readWriteInterface& reader, const std::vector<std::uint32_t>& clusters,
                   const ClusterGeometry& geometry, std::uint64_t bytes, ByteSink& sink) {
    std::vector<ByteExtent> extents;
    for (const std::uint32_t cluster : clusters)
        appendExtent(extents, geometry.position(cluster), static_cast<std::uint64_t>(geometry.bytesPerCluster));
    return copyExtents(reader, extents, bytes, sink).accepted;
}

std::vector<std::uint8_t> readClusters(readWriteInterface& reader, const std::vector<std::uint32_t>& clusters,
                                       const ClusterGeometry& geometry) {
    // Sized to whole clusters. Each stretch lands at its list index times the cluster size.
    std::vector<std::uint8_t> bytes(clusters.size() * static_cast<std::size_t>(geometry.bytesPerCluster));
    forEachStretch(clusters, geometry.bytesPerCluster, [&](std::size_t first, std::size_t count) {
        readStretch(reader, geometry, clusters[first], count,
                    bytes.data() + first * static_cast<std::size_t>(geometry.bytesPerCluster));
        // Always returning true means every stretch is read.
        return true;
    });
    return bytes;
}

}  // namespace quillon
