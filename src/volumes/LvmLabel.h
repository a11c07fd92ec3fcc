// The on-disk headers of an LVM2 physical volume (little-endian): the label with its
// physical-volume header, and the header of a metadata area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

// A byte range of the physical volume, from its start.
struct LvmArea {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;  // 0 for a data area that runs to the end of the volume
};

// The label sector, one of the physical volume's first four sectors.
struct LvmLabel {
    static constexpr std::int64_t kSectorsSearched = 4;
    static constexpr std::size_t kMostAreas = 8;

    std::string pvId;                  // the header's 32-character id, as the metadata spells it without dashes
    std::uint64_t deviceBytes = 0;     // the volume's size when the label was written
    std::vector<LvmArea> dataAreas;
    std::vector<LvmArea> metadataAreas;

    // `sector` is the label sector, found at `sectorNumber` of the volume.
    static std::optional<LvmLabel> parse(ByteView sector, std::int64_t sectorNumber);
};

// One copy of the metadata text in the area's circular buffer.
struct LvmRawLocation {
    std::uint64_t offset = 0;  // from the start of the area
    std::uint64_t size = 0;
    bool ignored = false;
};

// The first sector of a metadata area.
struct LvmMetadataAreaHeader {
    static constexpr std::uint64_t kHeaderBytes = 512;  // the circular buffer begins after it

    std::uint64_t start = 0;  // the area's own offset on the volume
    std::uint64_t size = 0;
    std::vector<LvmRawLocation> locations;  // the first is the current text

    static std::optional<LvmMetadataAreaHeader> parse(ByteView sector);
};

}  // namespace quillon
