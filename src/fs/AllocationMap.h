// Which allocation units (clusters, blocks) of a volume its file system marks in
// use, read straight from the volume's own bitmap or table, so that carving can
// keep to the free space.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "volumes/FsKind.h"

namespace quillon {

class readWriteInterface;

struct ByteRange {
    std::int64_t start = 0;   // volume byte offset
    std::int64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

class AllocationMap {
public:
    // `unitCount` units of `unitBytes`, unit 0 at volume byte `firstUnit`; all in use
    // until marked free. Bytes outside the units (boot records, tables) stay in use.
    AllocationMap(std::int64_t unitBytes, std::int64_t firstUnit, std::int64_t unitCount)
        : unitBytes(unitBytes), firstUnit(firstUnit), freeUnits(static_cast<std::size_t>(unitCount), false) {}

    void markFree(std::int64_t unit) { freeUnits[static_cast<std::size_t>(unit)] = true; }
    // Bytes after the last unit up to `end` that no unit covers (FAT's last sectors
    // short of a cluster), free as well.
    void markTailFree(std::int64_t end) { tailEnd = end; }
    bool isFree(std::int64_t unit) const { return freeUnits[static_cast<std::size_t>(unit)]; }
    std::int64_t unitCount() const { return static_cast<std::int64_t>(freeUnits.size()); }
    std::int64_t unitSize() const { return unitBytes; }

    // The free units as byte ranges of the volume, in order, neighbours joined; none
    // reaches past `volumeBytes`.
    std::vector<ByteRange> freeRanges(std::int64_t volumeBytes) const;

private:
    std::int64_t unitBytes;
    std::int64_t firstUnit;
    std::vector<bool> freeUnits;
    std::int64_t tailEnd = 0;
};

// The allocation map of a volume of this kind, through a reader whose volumeBase is
// on the volume; nullopt for kinds that keep none (or none that is read here) and
// when the map cannot be read.
std::optional<AllocationMap> readAllocationMap(readWriteInterface& reader, FsKind kind, std::int64_t volumeBytes);

// One reader per kind, each in its kind's folder.
std::optional<AllocationMap> readNtfsAllocation(readWriteInterface& reader);
std::optional<AllocationMap> readFatAllocation(readWriteInterface& reader);
std::optional<AllocationMap> readExFatAllocation(readWriteInterface& reader);
std::optional<AllocationMap> readExtAllocation(readWriteInterface& reader);
std::optional<AllocationMap> readHfsAllocation(readWriteInterface& reader);

// Marks free the units whose bit is clear in `bitmap`, bit `i` standing for unit
// `first + i`; the bits come low first in each byte, or high first.
enum class BitOrder { LowFirst, HighFirst };
void markClearBitsFree(AllocationMap& map, const std::vector<std::uint8_t>& bitmap, std::int64_t first,
                       std::int64_t count, BitOrder order);

}  // namespace quillon
