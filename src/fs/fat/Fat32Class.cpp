// The FAT32 engine: a root directory that is a cluster chain, 28-bit FAT entries.
#include "fs/fat/Fat32Class.h"

#include <array>

#include "disk/readWriteInterface.h"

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

}  // namespace quillon
