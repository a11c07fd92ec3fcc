// Decompresses deflate data (zlib-wrapped or raw) into a buffer of known size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/ByteView.h"
#include "disk/Decompressor.h"

namespace quillon {

class Inflater : public Decompressor {
public:
    Inflater();
    ~Inflater() override;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Decompresses `input` into at most `capacity` bytes of `out`; returns how many
    // were produced, or -1 when the data is damaged or would not fit.
    std::int64_t inflate(ByteView input, std::uint8_t* out, std::size_t capacity);
    // As inflate, for raw deflate only (no zlib header is looked for); a stream that
    // fills `capacity` is whole without its end marker.
    std::int64_t decompress(ByteView input, std::uint8_t* out, std::size_t capacity) override;

private:
    struct Stream;
    std::unique_ptr<Stream> stream;
};

}  // namespace quillon
