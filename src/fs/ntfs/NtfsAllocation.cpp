// NTFS: the $Bitmap file (MFT record 6), one bit a cluster from cluster 0.
#include "fs/AllocationMap.h"
#include "disk/VolumeScan.h"
#include "fs/ntfs/DataRun.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsMftRecord.h"

namespace quillon {

namespace {

constexpr std::int64_t kBitmapRecord = 6;
// A bitmap this large would map more than 2^35 clusters: not a volume read here.
constexpr std::uint64_t kLargestBitmap = std::uint64_t{1} << 32;

}  // namespace

// Reads the boot sector, finds record 6 of the MFT from mftCluster and the record size, and takes
// that record's first unnamed non-resident $DATA as the bitmap. Nullopt without the NTFS name, a
// usable cluster size, an in-use file record or such an attribute.
std::optional<AllocationMap> readNtfsAllocation(readWriteInterface& reader) {
    const std::vector<std::uint8_t> bootBytes = readBytesAt(reader, 0, 512);
    const NtfsBootSector boot = NtfsBootSector::parse(ByteView(bootBytes.data(), bootBytes.size()));
    const std::int64_t clusterBytes = boot.clusterSize();
    const std::int64_t recordBytes = boot.recordSize();
    // Checking clusterBytes here keeps the division below from dividing by zero.
    if (!boot.hasNtfsName || clusterBytes <= 0 || recordBytes <= 0) return std::nullopt;
    // For example, 1,000,000 sectors of 512 bytes in 4,096-byte clusters give 125,000 clusters.
    const std::int64_t clusters = static_cast<std::int64_t>(boot.totalSectors * boot.bytesPerSector / clusterBytes);

    std::vector<std::uint8_t> bytes = readBytesAt(
        reader, static_cast<std::int64_t>(boot.mftCluster) * clusterBytes + kBitmapRecord * recordBytes,
        static_cast<std::size_t>(recordBytes));
    applyFixups(bytes);
    const NtfsMftRecord record = NtfsMftRecord::parse(ByteView(bytes.data(), bytes.size()));
    if (!record.isFile() || !record.inUse()) return std::nullopt;
    for (const NtfsAttribute& attribute : record.attributes) {
        if (attribute.type != ntfsType::kData || attribute.named() || !attribute.nonResident) continue;
        // An extent starting past VCN 0 would put the bitmap's bits at the wrong clusters, so it
        // is refused rather than read.
        if (attribute.realSize > kLargestBitmap || attribute.firstVcn != 0) return std::nullopt;
        std::vector<std::uint8_t> bitmap;
        for (const DataRun& run : decodeRunList(attribute.runList, attribute.spanClusters())) {
            // The min below and the break keep bitmap.size() at or under realSize, so this
            // subtraction cannot wrap.
            const std::size_t bytesLeft = static_cast<std::size_t>(attribute.realSize) - bitmap.size();
            const auto length = std::min<std::size_t>(static_cast<std::size_t>(run.clusterCount * clusterBytes), bytesLeft);
            // Sparse runs give zero bytes, whose clear bits mark those clusters free.
            const std::vector<std::uint8_t> piece = run.sparse ? std::vector<std::uint8_t>(length, 0)
                                                               : readBytesAt(reader, run.startCluster * clusterBytes, length);
            bitmap.insert(bitmap.end(), piece.begin(), piece.end());
            if (bitmap.size() >= attribute.realSize) break;
        }
        AllocationMap map(clusterBytes, 0, clusters);
        markClearBitsFree(map, bitmap, 0, clusters, BitOrder::LowFirst);
        return map;
    }
    return std::nullopt;
}

}  // namespace quillon
