// Decompresses deflate data through zlib. The stream is kept and reset between calls,
// since a compressed image inflates one grain after another. A zlib wrapper's header
// is skipped and its Adler-32 trailer not checked: the check halves the speed, and a
// recovery tool keeps whatever still decodes; damage that breaks the deflate data
// itself is still found.
#include "disk/Inflater.h"

#include <limits>
#include <zlib.h>

namespace quillon {

struct Inflater::Stream {
    z_stream state{};
    bool ready = false;

    Stream() { ready = inflateInit2(&state, -MAX_WBITS) == Z_OK; }
    ~Stream() {
        if (ready) inflateEnd(&state);
    }

    std::int64_t run(ByteView input, std::uint8_t* out, std::size_t capacity, bool fullIsWhole) {
        if (!ready || inflateReset(&state) != Z_OK) return -1;
        constexpr std::size_t kMax = std::numeric_limits<uInt>::max();
        if (input.size() > kMax || capacity > kMax) return -1;
        state.next_in = const_cast<Bytef*>(input.data());
        state.avail_in = static_cast<uInt>(input.size());
        state.next_out = out;
        state.avail_out = static_cast<uInt>(capacity);
        // Data that would not fit leaves the stream unfinished with no room left.
        const int result = ::inflate(&state, Z_FINISH);
        const bool full = state.avail_out == 0 && (result == Z_OK || result == Z_BUF_ERROR);
        if (result != Z_STREAM_END && !(fullIsWhole && full)) return -1;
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

Inflater::Inflater() : stream(std::make_unique<Stream>()) {}

Inflater::~Inflater() = default;

std::int64_t Inflater::inflate(ByteView input, std::uint8_t* out, std::size_t capacity) {
    if (hasZlibHeader(input)) input = input.sub(2, input.size() - 2);
    return stream->run(input, out, capacity, false);
}

// Raw data may start with bytes that look like a zlib header, so none is looked for.
std::int64_t Inflater::decompress(ByteView input, std::uint8_t* out, std::size_t capacity) {
    return stream->run(input, out, capacity, true);
}

}  // namespace quillon
