// The chunked volume scan: chunks with their look-ahead, a scan that goes on where
// its visitor says, and what a chunk holds where the image stored nothing or a read
// failed, by the scan's rules.
#include "disk/VolumeScan.h"

#include <gtest/gtest.h>

#include "support/MemoryReader.h"

namespace quillon {
namespace {

// A disk whose sectors 8 to 15 were never stored.
class SparseReader : public test::MemoryReader {
public:
    using MemoryReader::MemoryReader;
    std::int64_t unstoredSectorsAt(std::int64_t sector) const override {
        return sector >= 8 && sector < 16 ? 16 - sector : 0;
    }
};

struct Seen {
    std::int64_t offset;
    std::size_t examined;
    std::size_t bytes;
    bool readFailed;
    std::uint8_t first;  // the chunk's first byte, or 0xEE when it came without bytes
};

std::vector<Seen> scanAll(VolumeScan& scan, const std::function<void(VolumeScan&, const ScanChunk&)>& also = {}) {
    std::vector<Seen> seen;
    scan.run([&](const ScanChunk& chunk) {
        seen.push_back({chunk.offset, chunk.examined, chunk.bytes.size(), chunk.readFailed,
                        chunk.bytes.size() ? chunk.bytes.u8(0) : std::uint8_t{0xEE}});
        if (also) also(scan, chunk);
        return true;
    });
    return seen;
}

TEST(VolumeScan, ChunksLookAheadAndGoOnWhereTheVisitorSays) {
    SparseReader reader(16 * 512);
    for (std::size_t i = 0; i < reader.disk.size(); ++i) reader.disk[i] = static_cast<std::uint8_t>(i / 512 + 1);
    // 4-sector chunks with one sector of look-ahead; the last chunk of a volume that
    // is not a whole number of chunks is short, and never looks past the volume.
    VolumeScan plain(reader, 10 * 512, 4 * 512, 512);
    const auto chunks = scanAll(plain);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].bytes, 5u * 512);
    EXPECT_EQ(chunks[1].first, 5);
    EXPECT_EQ(chunks[2].offset, 8 * 512);
    EXPECT_EQ(chunks[2].first, 0xEE) << "sectors 8 and 9 were never stored: no bytes";
    // Started late, and sent past sector 5 by the first visit.
    VolumeScan skipping(reader, 10 * 512, 4 * 512);
    skipping.continueAt(512);
    const auto skipped = scanAll(skipping, [](VolumeScan& scan, const ScanChunk& chunk) {
        if (chunk.index == 0) scan.continueAt(6 * 512);
    });
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].first, 2);
    EXPECT_EQ(skipped[1].offset, 6 * 512);
    EXPECT_EQ(skipped[1].first, 7);
}

TEST(VolumeScan, UnreadAndFailedChunksByTheRules) {
    SparseReader reader(18 * 512);
    std::fill(reader.disk.begin(), reader.disk.end(), 0xAB);
    // Sectors 16 and 17 are on the disk, 18 and 19 are not: that read fails.
    VolumeScan dropping(reader, 20 * 512, 4 * 512);
    const auto dropped = scanAll(dropping);
    ASSERT_EQ(dropped.size(), 5u);
    EXPECT_TRUE(dropped[4].readFailed);
    EXPECT_EQ(dropped[4].first, 0) << "a failed chunk is zeros throughout";
    VolumeScan keeping(reader, 20 * 512, 4 * 512, ScanRules{.zerosWhereUnread = true, .keepsFailedReads = true});
    const auto kept = scanAll(keeping);
    EXPECT_EQ(kept[2].first, 0) << "never stored: zeros";
    EXPECT_EQ(kept[2].examined, 4u * 512);
    EXPECT_EQ(kept[4].first, 0xAB) << "what the reader gave is kept";
}

}  // namespace
}  // namespace quillon
