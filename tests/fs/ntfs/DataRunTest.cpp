// Run lists: lengths and signed relative offsets, sparse runs, the span limit, and
// malformed headers.
#include "fs/ntfs/DataRun.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

std::vector<DataRun> decode(std::vector<std::uint8_t> bytes, std::uint64_t span = 1000) {
    return decodeRunList(ByteView(bytes.data(), bytes.size()), span);
}

TEST(DataRun, OffsetsAreRelativeToThePreviousRun) {
    EXPECT_EQ(decode({0x21, 0x10, 0x00, 0x01, 0x11, 0x08, 0xF0, 0x00}, 24),
              (std::vector<DataRun>{{256, 16, false}, {240, 8, false}}));
}

TEST(DataRun, ThreeByteOffsetsWithTheTopBitAreNegative) {
    // 0x100000 clusters on, then back by 0x000010 (FF FF F0 = -16).
    EXPECT_EQ(decode({0x31, 0x01, 0x00, 0x00, 0x10, 0x31, 0x01, 0xF0, 0xFF, 0xFF, 0x00}),
              (std::vector<DataRun>{{0x100000, 1, false}, {0x100000 - 16, 1, false}}));
}

TEST(DataRun, SparseRunsHaveNoOffsetAndKeepTheRunningCluster) {
    EXPECT_EQ(decode({0x11, 0x04, 0x20, 0x01, 0x08, 0x11, 0x02, 0x10, 0x00}),
              (std::vector<DataRun>{{0x20, 4, false}, {0, 8, true}, {0x30, 2, false}}));
}

TEST(DataRun, RunsBeyondTheSpanAreDroppedButDecodingGoesOn) {
    // Spans of 4 + 8 exceed 10: the second run is dropped, the third (1) still fits.
    EXPECT_EQ(decode({0x11, 0x04, 0x10, 0x11, 0x08, 0x10, 0x11, 0x01, 0x10, 0x00}, 10).size(), 1u);
    EXPECT_EQ(decode({0x11, 0x04, 0x10, 0x11, 0x06, 0x10, 0x00}, 10).size(), 2u);
}

TEST(DataRun, MalformedListsEndWithoutReadingPastThem) {
    EXPECT_TRUE(decode({}).empty());
    EXPECT_TRUE(decode({0x00}).empty());
    EXPECT_TRUE(decode({0x9F, 1, 2, 3}).empty()) << "fields wider than 8 bytes";
    EXPECT_TRUE(decode({0x44, 0x01, 0x02}).empty()) << "fields running past the bytes";
    EXPECT_EQ(decode({0x11, 0x01, 0x05}).size(), 1u) << "no terminator: the bytes end the list";
    EXPECT_EQ(decode({0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x80},
                     UINT64_MAX)
                  .size(),
              1u)
        << "64-bit fields do not overflow";
}

}  // namespace
}  // namespace quillon
