// LZNT1 decoding on crafted chunks: literals and references, the displacement width
// that grows with the position in the chunk, stored chunks, and damaged input.
#include "fs/ntfs/Lznt1.h"
#include "support/Lznt1Builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using test::concat;
using test::group;
using test::literals;
using test::token;
using test::UnitBuilder;

std::string decode(const std::vector<std::uint8_t>& unit, std::size_t capacity = 65536) {
    std::vector<std::uint8_t> output(capacity);
    const std::size_t produced = decompressLznt1(ByteView(unit.data(), unit.size()), output);
    return std::string(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(produced));
}

TEST(Lznt1, LiteralsAndAnOverlappingReference) {
    // "abc", then 9 bytes from 3 back: the copy reads bytes it has just written.
    const auto unit = UnitBuilder().compressedChunk({concat(group(0x08, literals("abc")), token((2 << 12) | 6))}).bytes;
    EXPECT_EQ(decode(unit), "abcabcabcabc");
}

TEST(Lznt1, TheDisplacementWidensPastSixteenBytes) {
    // At position 16 a token keeps 12 length bits; at 17 it keeps 11, so the same
    // value means a different displacement and length.
    const std::string sixteen = "0123456789ABCDEF";
    const auto at16 = UnitBuilder()
                          .compressedChunk({group(0, literals(sixteen.substr(0, 8))),
                                            concat(group(0x00, literals(sixteen.substr(8))), {}),
                                            group(0x01, token((15 << 12) | 0))})
                          .bytes;
    EXPECT_EQ(decode(at16), sixteen + "012") << "displacement 16, length 3";
    const auto at17 = UnitBuilder()
                          .compressedChunk({group(0, literals(sixteen.substr(0, 8))), group(0, literals(sixteen.substr(8))),
                                            group(0x02, concat(literals("G"), token((16 << 11) | 1)))})
                          .bytes;
    EXPECT_EQ(decode(at17), sixteen + "G" + "0123") << "displacement 17, length 4";
}

TEST(Lznt1, StoredChunksAndReferencesIntoEarlierChunks) {
    std::vector<std::uint8_t> block(4096);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    // The second chunk starts with a reference 5 back, into the stored first chunk.
    const auto unit = UnitBuilder().storedChunk(block).compressedChunk({group(0x01, token((4u << 12) | 2))}).bytes;
    const std::string out = decode(unit);
    ASSERT_EQ(out.size(), 4096u + 5);
    EXPECT_EQ(out.substr(4096), std::string(block.end() - 5, block.end()));
}

TEST(Lznt1, DamagedInputEndsTheUnitWithWhatWasProduced) {
    const auto good = UnitBuilder().compressedChunk({concat(group(0x08, literals("abc")), token((2 << 12) | 6))}).bytes;
    // Chunk longer than the input: nothing of it is taken.
    EXPECT_EQ(decode(std::vector<std::uint8_t>(good.begin(), good.end() - 1)), "");
    // A reference before the unit's start.
    EXPECT_EQ(decode(UnitBuilder().compressedChunk({concat(group(0x02, literals("a")), token((5 << 12) | 0))}).bytes), "a");
    // A token cut off at the chunk's end.
    auto cut = UnitBuilder().compressedChunk({concat(group(0x02, literals("a")), {0x01})}).bytes;
    EXPECT_EQ(decode(cut), "a");
    // An end header stops at once; so does a full output.
    EXPECT_EQ(decode(concat({0, 0}, good)), "");
    EXPECT_EQ(decode(good, 5), "abcab");
    EXPECT_EQ(decode({}), "");
    EXPECT_EQ(decode({0x05}), "");
}

}  // namespace
}  // namespace quillon
