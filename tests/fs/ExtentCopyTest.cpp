// The extent copier: data read in pieces, holes and unreadable places as zeros,
// a start offset, extents that end early, and a sink that refuses.
#include "fs/ExtentCopy.h"

#include <gtest/gtest.h>

#include "fs/ByteSink.h"
#include "support/MemoryReader.h"

namespace quillon {
namespace {

constexpr std::int64_t kDisk = 4 << 20;
constexpr std::int64_t kHole = ByteExtent::kHole;

// Every byte of the test disk tells its own offset.
std::uint8_t diskByte(std::int64_t offset) { return static_cast<std::uint8_t>(offset * 7 + offset / 251); }

// Where each byte of the expected content comes from: a disk offset, or -1 for zero.
struct Case {
    const char* what;
    std::vector<ByteExtent> extents;
    std::uint64_t first;
    std::uint64_t bytes;
    std::uint64_t copied;
    std::vector<std::pair<std::uint64_t, std::int64_t>> spots;  // content offset, its disk offset or -1
};

TEST(ExtentCopy, CopiesDataHolesAndUnreadablePlacesInOrder) {
    test::MemoryReader reader(kDisk);
    for (std::int64_t i = 0; i < kDisk; ++i) reader.disk[static_cast<std::size_t>(i)] = diskByte(i);
    const std::uint64_t big = (3u << 20) + 100;  // more than one piece
    const std::vector<Case> cases{
        {"data, hole, data", {{512, 1000}, {kHole, 24}, {8192, big}}, 0, 1024 + big, 1024 + big,
         {{0, 512}, {999, 1511}, {1000, -1}, {1023, -1}, {1024, 8192}, {1024 + (2u << 20), 8192 + (2 << 20)}}},
        {"from an offset inside the second extent", {{512, 1000}, {4096, 4096}}, 1500, 100, 100,
         {{0, 4096 + 500}, {99, 4096 + 599}}},
        {"extents that end first", {{0, 512}, {kHole, 512}}, 0, 5000, 1024, {{511, 511}, {512, -1}}},
        {"beyond the disk reads as zeros", {{kDisk - 512, 1024}}, 0, 1024, 1024, {{0, kDisk - 512}, {512, -1}}},
        {"past the largest offset is a hole", {{INT64_MAX - 10, 64}}, 20, 44, 44, {{0, -1}, {43, -1}}},
    };
    for (const Case& c : cases) {
        MemorySink sink(16 << 20);
        const ExtentCopy copy = copyExtents(reader, c.extents, c.first, c.bytes, sink);
        EXPECT_TRUE(copy.accepted) << c.what;
        EXPECT_EQ(copy.copied, c.copied) << c.what;
        ASSERT_EQ(sink.bytes.size(), c.copied) << c.what;
        for (const auto& [at, from] : c.spots)
            EXPECT_EQ(sink.bytes[at], from < 0 ? 0 : diskByte(from)) << c.what << " at " << at;
    }
}

TEST(ExtentCopy, StopsWhenTheSinkRefusesAndJoinsNeighbours) {
    test::MemoryReader reader(kDisk);
    MemorySink small(100);
    const ExtentCopy refused = copyExtents(reader, {{0, 4096}}, 4096, small);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.copied, 0u);

    std::vector<ByteExtent> extents;
    appendExtent(extents, 4096, 512);
    appendExtent(extents, 4608, 512);   // continues it
    appendExtent(extents, kHole, 10);
    appendExtent(extents, kHole, 10);   // holes join too
    appendExtent(extents, 9000, 512);   // elsewhere
    ASSERT_EQ(extents.size(), 3u);
    EXPECT_EQ(extents[0].length, 1024u);
    EXPECT_EQ(extents[1].length, 20u);
    EXPECT_EQ(extents[2].position, 9000);
}

}  // namespace
}  // namespace quillon
