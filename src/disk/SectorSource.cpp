// Where the bytes of stored sectors come from when they do not lie in the reader's
// own image file.
#include "disk/SectorSource.h"

#include <cstring>

namespace quillon {

namespace {

class LostSectors : public SectorSource {
public:
    bool fill(std::int64_t, void* out, std::size_t count) const override {
        std::memset(out, 0, count);
        return false;
    }
};

class ZeroSectors : public SectorSource {
public:
    bool fill(std::int64_t, void* out, std::size_t count) const override {
        std::memset(out, 0, count);
        return true;
    }
};

}  // namespace

const SectorSource& zeroSectors() {
    static const ZeroSectors zeros;
    return zeros;
}

const SectorSource& lostSectors() {
    static const LostSectors lost;
    return lost;
}

}  // namespace quillon
