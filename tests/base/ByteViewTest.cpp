// Field decoding by offset: byte order, and reads at and past the end of the buffer.
#include "base/ByteView.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace quillon {
namespace {

constexpr std::array<std::uint8_t, 8> kBytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(ByteView, DecodesBothByteOrders) {
    const ByteView view(kBytes.data(), kBytes.size());
    EXPECT_EQ(view.le16(0), 0x0201);
    EXPECT_EQ(view.be16(0), 0x0102);
    EXPECT_EQ(view.le32(4), 0x08070605u);
    EXPECT_EQ(view.be32(4), 0x05060708u);
    EXPECT_EQ(view.le64(0), 0x0807060504030201ull);
    EXPECT_EQ(view.be64(0), 0x0102030405060708ull);
    EXPECT_TRUE(view.ok());
}

TEST(ByteView, ReadsPastTheEndGiveZeroAndStickyFailure) {
    const ByteView view(kBytes.data(), kBytes.size());
    EXPECT_EQ(view.le32(6), 0u);  // straddles the end
    EXPECT_FALSE(view.ok());
    EXPECT_EQ(view.u8(0), 1);     // later good reads still work...
    EXPECT_FALSE(view.ok());      // ...but the failure stays recorded
}

TEST(ByteView, HugeOffsetsDoNotWrapAround) {
    const ByteView view(kBytes.data(), kBytes.size());
    EXPECT_EQ(view.le64(SIZE_MAX - 2), 0u);
    EXPECT_TRUE(view.sub(4, SIZE_MAX).size() == 0);
    EXPECT_TRUE(view.utf16le(0, SIZE_MAX / 2 + 1).empty());
    EXPECT_FALSE(view.ok());
}

TEST(ByteView, SubViewsAndTextAreBounded) {
    const std::array<std::uint8_t, 6> name{'H', 0, 'i', 0, 0x3A, 0xD8};
    const ByteView view(name.data(), name.size());
    EXPECT_EQ(view.utf16le(0, 2), u"Hi");
    EXPECT_EQ(view.sub(2, 4).u8(0), 'i');
    EXPECT_TRUE(view.matches(0, std::string_view("H\0i", 3)));
    EXPECT_FALSE(view.matches(4, "abc"));  // too long: no match, no read past the end
    EXPECT_TRUE(view.ok());
    EXPECT_EQ(ByteView().le16(0), 0);
}

}  // namespace
}  // namespace quillon
