// Decompresses one compressed unit of an image (a grain, a cluster) whose size when
// whole is known.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/ByteView.h"

namespace quillon {

class Decompressor {
public:
    virtual ~Decompressor() = default;

    // Decompresses `input` into at most `capacity` bytes of `out`; returns how many
    // were produced, or -1 when the data is damaged or would not fit. Filling
    // `capacity` counts as whole even where the stream's end marker is not reached.
    virtual std::int64_t decompress(ByteView input, std::uint8_t* out, std::size_t capacity) = 0;
};

}  // namespace quillon
