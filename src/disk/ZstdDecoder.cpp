// Decompresses a zstd frame through libzstd, with one context kept for every cluster.
#include "disk/ZstdDecoder.h"

#include <zstd.h>

namespace quillon {

// Owns the decompression context for every call; if its creation fails, the pointer stays null and
// `decompress` returns -1.
struct ZstdDecoder::Context {
    ZSTD_DCtx* state = ZSTD_createDCtx();
    ~Context() { ZSTD_freeDCtx(state); }
};

ZstdDecoder::ZstdDecoder() : context(std::make_unique<Context>()) {}

ZstdDecoder::~ZstdDecoder() = default;

std::int64_t ZstdDecoder::decompress(ByteView input, std::uint8_t* out, std::size_t capacity) {
    if (!context->state) return -1;
    // Only the first frame's length is passed on, so padding after it is never decoded.
    const std::size_t frame = ZSTD_findFrameCompressedSize(input.data(), input.size());
    if (ZSTD_isError(frame)) return -1;
    // Output that would exceed `capacity` is reported as an error, so it returns -1 rather than a
    // short count.
    const std::size_t produced = ZSTD_decompressDCtx(context->state, out, capacity, input.data(), frame);
    if (ZSTD_isError(produced)) return -1;
    return static_cast<std::int64_t>(produced);
}

}  // namespace quillon
