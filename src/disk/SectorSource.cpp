// Where the bytes of stored sectors come from when they do not lie in the reader's
// own image file.
#include "disk/SectorSource.h"

#include <algorithm>
#include <cstring>

namespace quillon {

namespace {

class LostSectors : public SectorSource {
public:
    // Lost sectors read as zeros and report failure.
    bool fill(std::int64_t, void* out, std::size_t count) const override {
        std::memset(out, 0, count);
        return false;
    }
};

class ZeroSectors : public SectorSource {
public:
    // Zeroed sectors read as zeros and report success.
    bool fill(std::int64_t, void* out, std::size_t count) const override {
        std::memset(out, 0, count);
        return true;
    }
};

}  // namespace

const SectorSource& zeroSectors() {
    // A function-local static is built once and lives for the program, so mappings may keep its
    // address.
    static const ZeroSectors zeros;
    return zeros;
}

const SectorSource& lostSectors() {
    static const LostSectors lost;
    return lost;
}

bool WholeUnitSource::fill(std::int64_t position, void* out, std::size_t count) const {
    auto* bytes = static_cast<std::uint8_t*>(out);
    const auto unitLength = static_cast<std::int64_t>(unitBytes);
    bool whole = true;
    while (count > 0) {
        // With 65536-byte units, position 70000 and count 10000 give unit 1, within 4464, part
        // 10000.
        const std::int64_t unit = position / unitLength;
        const std::int64_t within = position % unitLength;
        const auto part = static_cast<std::size_t>(std::min<std::int64_t>(unitLength - within, count));
        // A whole unit not already cached decodes straight into the caller's buffer and leaves the
        // cache alone.
        if (part == unitBytes && unit != cached) {
            if (!decode(unit, bytes)) whole = false;
        } else {
            // A piece of a unit goes through the cache, so reading one unit in pieces decodes it
            // once.
            if (unit != cached) {
                cachedBytes.resize(unitBytes);
                cachedWhole = decode(unit, cachedBytes.data());
                cached = unit;
            }
            std::memcpy(bytes, cachedBytes.data() + within, part);
            // A unit whose decode failed keeps failing on every later read of it.
            if (!cachedWhole) whole = false;
        }
        bytes += part;
        position += static_cast<std::int64_t>(part);
        count -= part;
    }
    return whole;
}

}  // namespace quillon
