// A volume in pieces on the disk, read as one contiguous run.
#include "disk/SegmentMappedReader.h"

#include <algorithm>
#include <cstring>

namespace quillon {

namespace {

// The most stripes a segment may have in a sound map.
constexpr std::size_t kMostStripes = 128;

}  // namespace

std::int64_t VolumeSegment::stripeLength() const {
    // This is integer division; for striped segments isSoundMap requires sectorCount to divide
    // evenly.
    return stripeStarts.empty() ? 0 : sectorCount / static_cast<std::int64_t>(stripeStarts.size());
}

// The sector must lie inside this segment. With one stripe, the run reaches the segment's end.
VolumeSegment::Place VolumeSegment::place(std::int64_t sector) const {
    const std::int64_t within = sector - volumeSector;
    if (stripeStarts.size() == 1) return {stripeStarts.front() + within, sectorCount - within};
    // Chunk k goes to stripe k mod N, as its (k div N)th chunk there.
    const auto stripes = static_cast<std::int64_t>(stripeStarts.size());
    // With 2 stripes of 8-sector chunks, within 19 gives chunk 2 and inChunk 3. That is stripe 0,
    // its second chunk, so start + 8 + 3, with a run of min(5, sectorCount − 19).
    const std::int64_t chunk = within / stripeSectors;
    const std::int64_t inChunk = within % stripeSectors;
    const std::int64_t start = stripeStarts[static_cast<std::size_t>(chunk % stripes)];
    return {start + (chunk / stripes) * stripeSectors + inChunk, std::min(stripeSectors - inChunk, sectorCount - within)};
}

bool isSoundMap(const std::vector<VolumeSegment>& segments, std::int64_t diskSectors) {
    if (segments.empty()) return false;
    std::int64_t expected = 0;
    for (const VolumeSegment& segment : segments) {
        const std::size_t stripes = segment.stripeStarts.size();
        // Each segment must start where the previous one ended, the first at 0.
        if (segment.volumeSector != expected || segment.sectorCount <= 0 || stripes == 0 || stripes > kMostStripes)
            return false;
        if (stripes > 1 && (segment.stripeSectors <= 0 || segment.sectorCount % static_cast<std::int64_t>(stripes) != 0 ||
                            segment.stripeLength() % segment.stripeSectors != 0))
            return false;
        for (const std::int64_t start : segment.stripeStarts)
            if (start < 0 || start > diskSectors || segment.stripeLength() > diskSectors - start) return false;
        // The running total must neither overflow nor pass kMaxSectors.
        if (__builtin_add_overflow(expected, segment.sectorCount, &expected) || expected > kMaxSectors) return false;
    }
    return true;
}

SegmentMappedReader::SegmentMappedReader(readWriteInterface& disk, std::vector<VolumeSegment> segments)
    : disk(disk), segments(std::move(segments)) {
    // An unsound map is dropped whole, so volumeSectors() is 0 and every read yields zeros and
    // fails.
    if (!isSoundMap(this->segments, disk.diskSectorCount)) this->segments.clear();
    // The volume shows on this reader from the disk sector where the first segment's first stripe
    // starts.
    if (!this->segments.empty()) originSector = this->segments.front().stripeStarts.front();
    diskSectorCount = std::min(originSector + volumeSectors(), kMaxSectors);
    fileLength = disk.fileLength;
}

const VolumeSegment* SegmentMappedReader::segmentOf(std::int64_t sector) const {
    // upper_bound finds the first segment starting after the sector, and the one before it is the
    // only candidate. This relies on the volume order isSoundMap enforces.
    const auto after = std::upper_bound(segments.begin(), segments.end(), sector,
                                        [](std::int64_t wanted, const VolumeSegment& s) { return wanted < s.volumeSector; });
    if (after == segments.begin()) return nullptr;
    const VolumeSegment& segment = *std::prev(after);
    return sector < segment.volumeSector + segment.sectorCount ? &segment : nullptr;
}

bool SegmentMappedReader::seek(std::int64_t offset, std::int32_t origin) {
    std::int64_t absolute = 0;
    if (origin != 0 || __builtin_add_overflow(volumeBase, offset, &absolute) ||
        __builtin_sub_overflow(absolute, originSector * kSectorSize, &position)) {
        position = -1;
        return false;
    }
    // True only when the position falls inside the volume.
    return position >= 0 && position / kSectorSize < volumeSectors();
}

// Each piece that lies contiguously on the disk is one seek and read there; bytes
// outside the volume read as zeros and make the read fail.
bool SegmentMappedReader::read(void* buffer, std::uint32_t length) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int64_t remaining = length;
    bool ok = true;
    const std::int64_t end = volumeSectors() * kSectorSize;
    while (remaining > 0) {
        const VolumeSegment* segment = position >= 0 && position < end ? segmentOf(position / kSectorSize) : nullptr;
        std::int64_t piece = remaining;
        if (segment == nullptr) {
            // Before the volume, only the bytes up to its start are zeroed, and the loop then
            // continues inside it. Past the end, all remaining bytes are zeroed.
            if (position < 0) piece = std::min(remaining, -position);
            std::memset(out, 0, static_cast<std::size_t>(piece));
            ok = false;
        } else {
            const VolumeSegment::Place where = segment->place(position / kSectorSize);
            const std::int64_t within = position % kSectorSize;
            // A piece stops at the end of the contiguous run on the disk, less the bytes already
            // into its first sector.
            piece = std::min(remaining, where.run * kSectorSize - within);
            // The disk sector is absolute, so the shared disk reader's volumeBase is reset before
            // the seek.
            disk.volumeBase = 0;
            if (!disk.seek(where.diskSector * kSectorSize + within, 0)) {
                std::memset(out, 0, static_cast<std::size_t>(piece));
                ok = false;
            } else if (!disk.read(out, static_cast<std::uint32_t>(piece))) {
                ok = false;
            }
        }
        out += piece;
        remaining -= piece;
        // Saturates, so a position pushed past the end stays there and reads zeros.
        if (__builtin_add_overflow(position, piece, &position)) position = INT64_MAX;
    }
    return ok;
}

std::int64_t SegmentMappedReader::unstoredSectorsAt(std::int64_t sector) const {
    // Sectors here count from the disk, so originSector is taken off to get the volume's sector.
    const VolumeSegment* segment = segmentOf(sector - originSector);
    if (segment == nullptr) return 0;
    const VolumeSegment::Place where = segment->place(sector - originSector);
    // Capped at the run so the count stops where the volume's next sector lies elsewhere on the
    // disk.
    return std::min(disk.unstoredSectorsAt(where.diskSector), where.run);
}

}  // namespace quillon
