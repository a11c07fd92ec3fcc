// Decompresses deflate data through zlib; the streams are kept and reset between
// calls, since a compressed image inflates one grain after another.
#include "disk/Inflater.h"

#include <limits>
#include <zlib.h>

namespace quillon {

struct Inflater::Stream {
    z_stream state{};
    bool ready = false;

    explicit Stream(int windowBits) { ready = inflateInit2(&state, windowBits) == Z_OK; }
    ~Stream() {
        if (ready) inflateEnd(&state);
    }

    std::int64_t run(ByteView input, std::uint8_t* out, std::size_t capacity) {
        if (!ready || inflateReset(&state) != Z_OK) return -1;
        constexpr std::size_t kMax = std::numeric_limits<uInt>::max();
        if (input.size() > kMax || capacity > kMax) return -1;
        state.next_in = const_cast<Bytef*>(input.data());
        state.avail_in = static_cast<uInt>(input.size());
        state.next_out = out;
        state.avail_out = static_cast<uInt>(capacity);
        // Data that would not fit leaves the stream unfinished with no room left.
        const int result = ::inflate(&state, Z_FINISH);
        if (result != Z_STREAM_END) return -1;
        return static_cast<std::int64_t>(capacity - state.avail_out);
    }
};

namespace {

// A zlib header: deflate method, a window of at most 32 KiB, a check multiple of 31.
bool hasZlibHeader(ByteView input) {
    const unsigned first = input.u8(0);
    const unsigned second = input.u8(1);
    return input.size() >= 2 && (first & 0x0F) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

}  // namespace

Inflater::Inflater() : zlib(std::make_unique<Stream>(MAX_WBITS)), raw(std::make_unique<Stream>(-MAX_WBITS)) {}

Inflater::~Inflater() = default;

std::int64_t Inflater::inflate(ByteView input, std::uint8_t* out, std::size_t capacity) {
    return (hasZlibHeader(input) ? zlib : raw)->run(input, out, capacity);
}

}  // namespace quillon
