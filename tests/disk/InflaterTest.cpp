// Deflate data with and without its zlib wrapper, and the ways it can be broken.
#include "disk/Inflater.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace quillon {
namespace {

// Compresses at level 9 into zlib's wrapped format: a 2-byte header, the deflate stream, then a
// 4-byte Adler-32 trailer.
std::vector<std::uint8_t> zlibCompressed(const std::vector<std::uint8_t>& data) {
    uLongf size = compressBound(data.size());
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 9), Z_OK);
    // compress2 writes the real compressed length back into size, so this trims the compressBound
    // room down to it.
    out.resize(size);
    return out;
}

TEST(Inflater, WrappedAndBareDeflateAndWhatBreaksThem) {
    std::vector<std::uint8_t> data(65536);
    // Runs of 300 bytes share a base that climbs by 7, with i % 13 on top (i = 601 gives 14 + 3 =
    // 17), so the data compresses well but not to nothing.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i / 300) * 7 + i % 13);
    const auto wrapped = zlibCompressed(data);
    // Dropping the 2-byte header and the 4-byte trailer leaves bare deflate.
    const std::vector<std::uint8_t> bare(wrapped.begin() + 2, wrapped.end() - 4);
    Inflater inflater;
    std::vector<std::uint8_t> out(data.size() + 100);
    for (const auto* input : {&wrapped, &bare, &wrapped}) {
        // Refilling means output left from the last round cannot pass the comparison.
        std::fill(out.begin(), out.end(), 0xCC);
        EXPECT_EQ(inflater.inflate(ByteView(input->data(), input->size()), out.data(), out.size()),
                  static_cast<std::int64_t>(data.size()));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    }
    // Cut short, too large for the room given, or garbage: -1, and the next call works.
    EXPECT_EQ(inflater.inflate(ByteView(wrapped.data(), wrapped.size() / 2), out.data(), out.size()), -1);
    // Room one byte short of the data.
    EXPECT_EQ(inflater.inflate(ByteView(wrapped.data(), wrapped.size()), out.data(), data.size() - 1), -1);
    const std::vector<std::uint8_t> garbage(64, 0xFF);
    EXPECT_EQ(inflater.inflate(ByteView(garbage.data(), garbage.size()), out.data(), out.size()), -1);
    EXPECT_EQ(inflater.inflate(ByteView(nullptr, 0), out.data(), out.size()), -1);
    // A bare stream still decodes after the failures above.
    EXPECT_EQ(inflater.inflate(ByteView(bare.data(), bare.size()), out.data(), out.size()),
              static_cast<std::int64_t>(data.size()));
}

}  // namespace
}  // namespace quillon
