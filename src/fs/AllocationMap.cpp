// Allocation maps: the free ranges they give, and the reader of each kind.
#include "fs/AllocationMap.h"

#include <algorithm>

namespace quillon {

std::vector<ByteRange> AllocationMap::freeRanges(std::int64_t volumeBytes) const {
    std::vector<ByteRange> ranges;
    // add clips a range at volumeBytes and drops it when nothing is left, then joins it to the
    // previous range when it starts exactly where that one ends.
    const auto add = [&](std::int64_t start, std::int64_t length) {
        length = std::min(length, volumeBytes - start);
        if (length <= 0) return;
        if (!ranges.empty() && ranges.back().start + ranges.back().length == start) ranges.back().length += length;
        else ranges.push_back({start, length});
    };
    // Unit u starts at firstUnit + u * unitBytes; with firstUnit 1024 and unitBytes 4096, free
    // units 2 and 3 give the single range {9216, 8192}.
    for (std::int64_t unit = 0; unit < unitCount(); ++unit)
        if (isFree(unit)) add(firstUnit + unit * unitBytes, unitBytes);
    const std::int64_t unitsEnd = firstUnit + unitCount() * unitBytes;
    // The tail runs from the end of the last unit to tailEnd; when markTailFree was never called
    // tailEnd is 0, the length is not positive and add drops it.
    add(unitsEnd, tailEnd - unitsEnd);
    return ranges;
}

void markClearBitsFree(AllocationMap& map, const std::vector<std::uint8_t>& bitmap, std::int64_t first,
                       std::int64_t count, BitOrder order) {
    // count is cut to the bits the bitmap holds and to the units left after first, so neither the
    // bitmap nor the map is indexed past its end; a first beyond the map leaves it negative and
    // nothing is marked.
    count = std::min({count, static_cast<std::int64_t>(bitmap.size()) * 8, map.unitCount() - first});
    for (std::int64_t i = 0; i < count; ++i) {
        // LowFirst reads bit 0 of a byte for the first of its eight units and HighFirst reads bit
        // 7; i = 9 reads bit 1 or bit 6 of byte 1.
        const int bit = order == BitOrder::LowFirst ? static_cast<int>(i % 8) : 7 - static_cast<int>(i % 8);
        if (!((bitmap[static_cast<std::size_t>(i / 8)] >> bit) & 1)) map.markFree(first + i);
    }
}

// volumeBytes is not used here; the reader is chosen by kind alone.
std::optional<AllocationMap> readAllocationMap(readWriteInterface& reader, FsKind kind, std::int64_t /*volumeBytes*/) {
    switch (kind) {
        case FsKind::NTFS: return readNtfsAllocation(reader);
        // FAT16 and FAT32 share one reader; FAT12 and every kind without a case reach the default
        // and get nullopt.
        case FsKind::FAT16:
        case FsKind::FAT32: return readFatAllocation(reader);
        case FsKind::exFAT: return readExFatAllocation(reader);
        case FsKind::Ext: return readExtAllocation(reader);
        case FsKind::HFSPlus: return readHfsAllocation(reader);
        default: return std::nullopt;
    }
}

}  // namespace quillon
