// Writing a stream out: compression units classified by their last cluster, sparse
// runs, the cut at the real size, and units that cannot be.
#include "fs/ntfs/NtfsDataStream.h"

#include <gtest/gtest.h>

#include "disk/FileReadSeekRaw.h"
#include "support/Lznt1Builder.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

constexpr std::int64_t kCluster = 4096;

class StreamWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cluster 2: a compressed chunk; clusters 10..25: sixteen clusters of 'R'.
        const auto chunk = test::UnitBuilder()
                               .compressedChunk({test::concat(test::group(0x08, test::literals("xyz")),
                                                              test::token((2 << 12) | 4090))})
                               .bytes;
        disk.write(2 * kCluster, chunk);
        disk.write(10 * kCluster, std::vector<std::uint8_t>(16 * kCluster, 'R'));
        ASSERT_TRUE(reader.open(disk.path()));
    }

    std::vector<std::uint8_t> write(const NtfsDataStream& stream) {
        MemorySink sink(1 << 24);
        NtfsStreamWriter(reader, kCluster).write(stream, sink);
        return sink.bytes;
    }

    static NtfsDataStream compressed(std::vector<DataRun> runs, std::uint64_t realSize, std::uint16_t exponent = 4) {
        NtfsDataStream stream;
        stream.runs = std::move(runs);
        stream.realSize = realSize;
        stream.compressed = true;
        stream.unitExponent = exponent;
        return stream;
    }

    test::TempDisk disk = test::TempDisk::sparse(64 * kCluster);
    FileReadSeekRaw reader;
};

TEST_F(StreamWriterTest, UnitsAreCompressedStoredOrSparseByTheirLastCluster) {
    // Unit 1: one cluster then 15 sparse: compressed. Unit 2: all allocated: raw.
    // Unit 3: all sparse: zeros.
    const auto bytes = write(compressed({{2, 1, false}, {0, 15, true}, {10, 16, false}, {0, 16, true}}, 3 * 16 * kCluster));
    ASSERT_EQ(bytes.size(), 3u * 16 * kCluster - (16 * kCluster - 4096));
    std::string expectedUnit1;
    while (expectedUnit1.size() < 4096) expectedUnit1 += "xyz";
    expectedUnit1.resize(4096);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4096), expectedUnit1) << "the unit yields what it decodes";
    EXPECT_EQ(std::count(bytes.begin() + 4096, bytes.begin() + 4096 + 16 * kCluster, 'R'), 16 * kCluster);
    EXPECT_EQ(std::count(bytes.begin() + 4096 + 16 * kCluster, bytes.end(), 0), 16 * kCluster);
}

TEST_F(StreamWriterTest, OutputStopsAtTheRealSizeAndPartialUnitsAreDropped) {
    EXPECT_EQ(write(compressed({{10, 16, false}}, 100)).size(), 100u);
    EXPECT_EQ(write(compressed({{10, 16, false}, {10, 3, false}}, 1 << 20)).size(), 16u * kCluster)
        << "three clusters make no unit";
    // A compressed stream that is also sparse (flags 0x8001) still decompresses.
    NtfsDataStream sparseToo = compressed({{2, 1, false}, {0, 15, true}}, 4096);
    const auto decoded = write(sparseToo);
    ASSERT_EQ(decoded.size(), 4096u);
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + 6), "xyzxyz");
}

TEST_F(StreamWriterTest, ImpossibleUnitsAreWrittenAsTheyLie) {
    // 2^16 clusters per unit cannot be kept in 16 bits: the clusters are written plainly.
    const auto bytes = write(compressed({{10, 2, false}}, 2 * kCluster, 16));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'R'), 2 * kCluster);
}

TEST_F(StreamWriterTest, PlainRunsWithHolesAndUnreadableClusters) {
    NtfsDataStream stream;
    stream.runs = {{10, 1, false}, {0, 2, true}, {1 << 30, 1, false}, {10, 1, false}};
    stream.realSize = 4 * kCluster + 10;
    const auto bytes = write(stream);
    ASSERT_EQ(bytes.size(), 4u * kCluster + 10);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + kCluster, 'R'), kCluster);
    EXPECT_EQ(std::count(bytes.begin() + kCluster, bytes.begin() + 4 * kCluster, 0), 3 * kCluster)
        << "holes and clusters beyond the disk are zeros, so what follows keeps its place";
    EXPECT_EQ(std::count(bytes.begin() + 4 * kCluster, bytes.end(), 'R'), 10);
}

}  // namespace
}  // namespace quillon
