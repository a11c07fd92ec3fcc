// Cluster lists of the FAT family: a file's clusters along its chain or in number
// order, and their bytes written out with one read per stretch of clusters.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quillon {

class ByteSink;
class readWriteInterface;

struct ClusterGeometry {
    std::int64_t firstClusterPosition = 0;  // where cluster 2 starts
    std::int64_t bytesPerCluster = 0;
    std::uint64_t clusterCount = 0;         // clusters 2 .. clusterCount + 1 exist

    bool isData(std::uint64_t cluster) const { return cluster >= 2 && cluster - 2 < clusterCount; }
    std::int64_t position(std::uint32_t cluster) const {
        return firstClusterPosition + (static_cast<std::int64_t>(cluster) - 2) * bytesPerCluster;
    }
};

struct ChainRules {
    bool inOrder = false;            // the clusters follow one another (no chain, or a formatted drive)
    bool inOrderWhenFree = false;    // a free entry (0) means the chain is gone: go on in order
};

// Up to `wanted` clusters from `first`. `next` answers a cluster's successor: 0 when
// free, 0xFFFFFFFF at the end. A cluster met twice or outside the volume ends the list.
std::vector<std::uint32_t> collectClusters(std::uint32_t first, std::uint64_t wanted, const ClusterGeometry& geometry,
                                           ChainRules rules, const std::function<std::uint32_t(std::uint32_t)>& next);

// Writes `bytes` bytes of the clusters; clusters that cannot be read are zeros, and
// what the clusters lack is not written. False when the sink refused.
bool writeClusters(readWriteInterface& reader, const std::vector<std::uint32_t>& clusters,
                   const ClusterGeometry& geometry, std::uint64_t bytes, ByteSink& sink);

// The bytes of the clusters, in order (a directory read whole).
std::vector<std::uint8_t> readClusters(readWriteInterface& reader, const std::vector<std::uint32_t>& clusters,
                                       const ClusterGeometry& geometry);

}  // namespace quillon
