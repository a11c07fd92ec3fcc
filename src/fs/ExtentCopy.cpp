// Content laid out on the volume in extents, copied out in large pieces.
#include "fs/ExtentCopy.h"

#include <algorithm>
#include <utility>

#include "disk/readWriteInterface.h"
#include "fs/ByteSink.h"

namespace quillon {

namespace {

constexpr std::uint64_t kPiece = 1 << 20;

// Where byte `offset` of an extent lies; kHole when it lies beyond what an offset holds.
std::int64_t positionWithin(const ByteExtent& extent, std::uint64_t offset) {
    std::int64_t position = ByteExtent::kHole;
    if (extent.position < 0 || offset > INT64_MAX ||
        __builtin_add_overflow(extent.position, static_cast<std::int64_t>(offset), &position))
        return ByteExtent::kHole;
    return position;
}

}  // namespace

void appendExtent(std::vector<ByteExtent>& extents, std::int64_t position, std::uint64_t length) {
    if (!extents.empty()) {
        ByteExtent& last = extents.back();
        const bool bothHoles = last.position == ByteExtent::kHole && position == ByteExtent::kHole;
        const bool continues = bothHoles || (position >= 0 && positionWithin(last, last.length) == position);
        if (continues && length <= UINT64_MAX - last.length) {
            last.length += length;
            return;
        }
    }
    extents.push_back({position, length});
}

ExtentCopy copyExtents(readWriteInterface& reader, const std::vector<ByteExtent>& extents, std::uint64_t first,
                       std::uint64_t bytes, ByteSink& sink) {
    ExtentCopy result;
    std::vector<std::uint8_t> buffer;
    std::uint64_t skip = first;  // bytes still to pass over
    for (const ByteExtent& extent : extents) {
        if (skip >= extent.length) {
            skip -= extent.length;
            continue;
        }
        for (std::uint64_t done = std::exchange(skip, 0); done < extent.length && result.copied < bytes;) {
            const std::int64_t position = positionWithin(extent, done);
            // A hole goes to the sink whole: a file sink skips it in one step.
            const std::uint64_t piece = std::min({extent.length - done, position == ByteExtent::kHole ? UINT64_MAX : kPiece,
                                                  bytes - result.copied});
            if (position == ByteExtent::kHole) {
                result.accepted = sink.writeZeros(piece);
            } else {
                // Whole sectors are read, from the one the piece starts in (images read
                // by the sector); what a read does not give stays zeros.
                const std::int64_t sector = position / kSectorSize * kSectorSize;
                const auto lead = static_cast<std::uint64_t>(position - sector);
                buffer.assign((lead + piece + kSectorSize - 1) / kSectorSize * kSectorSize, 0);
                if (reader.seek(sector, 0)) reader.read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
                result.accepted = sink.write(buffer.data() + lead, static_cast<std::size_t>(piece));
            }
            if (!result.accepted) return result;
            done += piece;
            result.copied += piece;
        }
    }
    return result;
}

}  // namespace quillon
