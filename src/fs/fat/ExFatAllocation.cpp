// exFAT: the allocation bitmap the root folder's entry 0x81 points at, one bit a
// cluster from cluster 2 at the cluster heap's start; the root folder and the
// bitmap are followed along the FAT.
#include "fs/AllocationMap.h"
#include "disk/VolumeScan.h"
#include "fs/fat/ExFatBootSector.h"

namespace quillon {

namespace {

constexpr std::uint8_t kBitmapEntry = 0x81;
constexpr std::size_t kLongestChain = 1 << 20;

// The clusters of a chain from `first`, at most enough for `bytes`; a cluster whose
// FAT entry is 0 goes on to the next one (chains the FAT does not describe are
// contiguous).
std::vector<std::uint32_t> chainOf(readWriteInterface& reader, const ExFatBootSector& boot, std::uint32_t first,
                                   std::int64_t bytes) {
    std::vector<std::uint32_t> chain;
    const std::int64_t fatStart = std::int64_t{boot.fatOffset} * boot.bytesPerSector();
    for (std::uint32_t cluster = first; cluster >= 2 && cluster < boot.clusterCount + 2 && chain.size() < kLongestChain &&
                                        static_cast<std::int64_t>(chain.size()) * boot.bytesPerCluster() < bytes;) {
        chain.push_back(cluster);
        const std::vector<std::uint8_t> entry = readBytesAt(reader, fatStart + std::int64_t{cluster} * 4, 4);
        const std::uint32_t next = ByteView(entry.data(), entry.size()).le32(0);
        cluster = next == 0 ? cluster + 1 : next;
    }
    return chain;
}

std::vector<std::uint8_t> readChain(readWriteInterface& reader, const ExFatBootSector& boot,
                                    const std::vector<std::uint32_t>& chain) {
    std::vector<std::uint8_t> bytes;
    const std::int64_t heap = std::int64_t{boot.heapOffset} * boot.bytesPerSector();
    for (const std::uint32_t cluster : chain) {
        const std::vector<std::uint8_t> piece = readBytesAt(
            reader, heap + (std::int64_t{cluster} - 2) * boot.bytesPerCluster(), static_cast<std::size_t>(boot.bytesPerCluster()));
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}

}  // namespace

std::optional<AllocationMap> readExFatAllocation(readWriteInterface& reader) {
    const std::vector<std::uint8_t> bootBytes = readBytesAt(reader, 0, 512);
    const auto parsed = ExFatBootSector::parse(ByteView(bootBytes.data(), bootBytes.size()));
    if (!parsed || parsed->clusterCount == 0) return std::nullopt;
    const ExFatBootSector& boot = *parsed;
    // The root folder's first cluster is enough to hold its bitmap entry.
    const std::vector<std::uint8_t> root = readChain(reader, boot, chainOf(reader, boot, boot.rootCluster, 1));
    const ByteView entries(root.data(), root.size());
    for (std::size_t at = 0; at + 32 <= root.size(); at += 32) {
        if (entries.u8(at) == 0) break;
        if (entries.u8(at) != kBitmapEntry) continue;
        const std::uint32_t first = entries.le32(at + 20);
        const auto length = static_cast<std::int64_t>(entries.le64(at + 24));
        if (length < (std::int64_t{boot.clusterCount} + 7) / 8) return std::nullopt;
        std::vector<std::uint8_t> bitmap = readChain(reader, boot, chainOf(reader, boot, first, length));
        AllocationMap map(boot.bytesPerCluster(), std::int64_t{boot.heapOffset} * boot.bytesPerSector(),
                          boot.clusterCount);
        markClearBitsFree(map, bitmap, 0, boot.clusterCount, BitOrder::LowFirst);
        return map;
    }
    return std::nullopt;
}

}  // namespace quillon
