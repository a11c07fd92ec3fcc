// Decompresses a zstd frame (QCOW2 clusters compressed with zstd) into a buffer of
// known size.
#pragma once

#include <memory>

#include "disk/Decompressor.h"

namespace quillon {

class ZstdDecoder : public Decompressor {
public:
    ZstdDecoder();
    ~ZstdDecoder() override;
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    // Decodes the first frame of `input`; bytes after it are padding and ignored.
    std::int64_t decompress(ByteView input, std::uint8_t* out, std::size_t capacity) override;

private:
    struct Context;
    std::unique_ptr<Context> context;
};

}  // namespace quillon
