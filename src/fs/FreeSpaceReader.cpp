// The free space of a volume read as one run of bytes.
#include "fs/FreeSpaceReader.h"

#include <algorithm>
#include <cstring>

namespace quillon {

// Each range starts at the sum of the lengths before it: ranges of 4096 and 8192 bytes start at 0
// and 4096, total is 12288 and diskSectorCount 24.
FreeSpaceReader::FreeSpaceReader(readWriteInterface& volume, std::vector<ByteRange> freeRanges)
    : volume(volume), ranges(std::move(freeRanges)) {
    for (const ByteRange& range : ranges) {
        startsInFreeSpace.push_back(total);
        total += range.length;
    }
    fileLength = volume.fileLength;
    diskSectorCount = total / kSectorSize;
}

std::size_t FreeSpaceReader::rangeOf(std::int64_t offset) const {
    // upper_bound finds the first range starting after offset, and the one before it holds offset;
    // this needs at least one range and a non-negative offset.
    const auto after = std::upper_bound(startsInFreeSpace.begin(), startsInFreeSpace.end(), offset);
    return static_cast<std::size_t>(after - startsInFreeSpace.begin()) - 1;
}

std::int64_t FreeSpaceReader::volumeOffset(std::int64_t offset) const {
    if (ranges.empty() || offset < 0) return offset;
    // Offsets at or past total are mapped through the last range, continuing past its end; with no
    // ranges or a negative offset the offset comes back unchanged.
    const std::size_t range = rangeOf(std::min(offset, total - 1));
    return ranges[range].start + (offset - startsInFreeSpace[range]);
}

bool FreeSpaceReader::seek(std::int64_t offset, std::int32_t origin) {
    // The position counts free-space bytes, not volume bytes; an origin other than 0 is stored yet
    // reported as a failure.
    position = volumeBase + offset;
    return origin == 0 && position >= 0;
}

// Piece by piece through the ranges; what lies past the free space reads as zeros.
bool FreeSpaceReader::read(void* buffer, std::uint32_t length) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    bool whole = true;
    std::int64_t left = length;
    while (left > 0) {
        // Once the position leaves the free space, the rest of the buffer is zeroed and the read
        // fails.
        if (position < 0 || position >= total) {
            std::memset(out, 0, static_cast<std::size_t>(left));
            position += left;
            return false;
        }
        const std::size_t range = rangeOf(position);
        const std::int64_t inside = position - startsInFreeSpace[range];
        // A piece stops at the end of its range, so the next turn seeks to the next range's start
        // on the volume: a 512-byte read at 4000 in the example takes 96 bytes, then 416.
        const std::int64_t piece = std::min(left, ranges[range].length - inside);
        if (!volume.seek(ranges[range].start + inside, 0)) {
            std::memset(out, 0, static_cast<std::size_t>(piece));
            whole = false;
        } else {
            // Once any piece fails, whole stays false, but the later pieces are still read.
            whole = volume.read(out, static_cast<std::uint32_t>(piece)) && whole;
        }
        out += piece;
        position += piece;
        left -= piece;
    }
    return whole;
}

}  // namespace quillon
