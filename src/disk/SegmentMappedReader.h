// A volume whose sectors lie in pieces on the disk (a logical volume's segments, linear
// or striped), read through the disk's reader as if it were one contiguous run.
#pragma once

#include <cstdint>
#include <vector>

#include "disk/readWriteInterface.h"

namespace quillon {

// One segment: `sectorCount` sectors of the volume from `volumeSector` on. With one
// stripe they follow one another on the disk from that stripe's start; with several,
// chunks of `stripeSectors` go round the stripes in turn.
struct VolumeSegment {
    std::int64_t volumeSector = 0;
    std::int64_t sectorCount = 0;
    std::int64_t stripeSectors = 0;           // 0 with one stripe
    std::vector<std::int64_t> stripeStarts;  // absolute disk sectors

    // Where the volume's sector `sector` (inside this segment) lies on the disk, and
    // how many sectors from it on follow it there.
    struct Place {
        std::int64_t diskSector = 0;
        std::int64_t run = 0;
    };
    Place place(std::int64_t sector) const;
    // Sectors one stripe holds.
    std::int64_t stripeLength() const;

    bool operator==(const VolumeSegment&) const = default;
};

// Whether segments make a sound map: in volume order without gaps or overlaps from
// sector 0, each with at least one stripe, a chunk size when striped and whole chunks
// per stripe, and every stripe inside `diskSectors`.
bool isSoundMap(const std::vector<VolumeSegment>& segments, std::int64_t diskSectors);

class SegmentMappedReader : public readWriteInterface {
public:
    // The volume shows on this reader at the disk sector its first segment starts at,
    // so an engine that sets volumeBase to that sector's offset reads the volume from
    // its start. Segments that do not make a sound map on `disk` read as nothing;
    // `disk` must outlive the reader.
    SegmentMappedReader(readWriteInterface& disk, std::vector<VolumeSegment> segments);

    bool open(const std::filesystem::path&) override { return true; }
    bool read(void* buffer, std::uint32_t length) override;
    bool seek(std::int64_t offset, std::int32_t origin) override;
    std::int64_t unstoredSectorsAt(std::int64_t sector) const override;
    std::string formatName() const override { return disk.formatName(); }

    // Sectors of the volume.
    std::int64_t volumeSectors() const { return segments.empty() ? 0 : segments.back().volumeSector + segments.back().sectorCount; }

private:
    // The segment that holds the volume's sector, or nullptr outside the volume.
    const VolumeSegment* segmentOf(std::int64_t sector) const;

    readWriteInterface& disk;
    std::vector<VolumeSegment> segments;
    std::int64_t originSector = 0;
    // The volume byte the next read starts at; negative or past the end reads zeros.
    std::int64_t position = 0;
};

}  // namespace quillon
