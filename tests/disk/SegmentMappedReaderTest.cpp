// A volume in pieces on the disk read as one run: linear and striped segments, reads
// across their borders, and what lies outside the volume.
#include "disk/SegmentMappedReader.h"

#include <gtest/gtest.h>

#include "support/MemoryReader.h"

namespace quillon {
namespace {

// A disk of 64 sectors whose every byte is the number of its sector.
struct NumberedDisk : test::MemoryReader {
    NumberedDisk() : test::MemoryReader(64 * kSectorSize) {
        for (std::size_t i = 0; i < disk.size(); ++i) disk[i] = static_cast<std::uint8_t>(i / kSectorSize);
    }
};

// Four sectors at 10, then eight striped over 20 and 40 in chunks of two.
std::vector<VolumeSegment> twoSegments() {
    return {{0, 4, 0, {10}}, {4, 8, 2, {20, 40}}};
}

std::vector<int> sectorsRead(SegmentMappedReader& reader, std::int64_t offset, std::uint32_t bytes, bool* ok = nullptr) {
    std::vector<std::uint8_t> buffer(bytes, 0xEE);
    reader.seek(offset, 0);
    const bool read = reader.read(buffer.data(), bytes);
    if (ok) *ok = read;
    std::vector<int> sectors;
    for (std::size_t at = 0; at < buffer.size(); at += kSectorSize) sectors.push_back(buffer[at]);
    return sectors;
}

TEST(SegmentMappedReader, LinearAndStripedSegmentsReadAsOneRunFromTheFirstSegmentsSector) {
    NumberedDisk disk;
    SegmentMappedReader reader(disk, twoSegments());
    EXPECT_EQ(reader.volumeSectors(), 12);
    EXPECT_EQ(reader.diskSectorCount, 10 + 12);
    // An engine sets volumeBase to its volume's start sector, the first segment's.
    reader.volumeBase = 10 * kSectorSize;
    bool ok = false;
    EXPECT_EQ(sectorsRead(reader, 0, 12 * kSectorSize, &ok),
              (std::vector<int>{10, 11, 12, 13, 20, 21, 40, 41, 22, 23, 42, 43}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(sectorsRead(reader, 3 * kSectorSize, 3 * kSectorSize), (std::vector<int>{13, 20, 21}));

    // A byte offset inside a sector is kept, across a border too.
    std::vector<std::uint8_t> bytes(kSectorSize);
    ASSERT_TRUE(reader.seek(4 * kSectorSize - 100, 0));
    EXPECT_TRUE(reader.read(bytes.data(), kSectorSize));
    EXPECT_EQ(bytes[99], 13);
    EXPECT_EQ(bytes[100], 20);
}

TEST(SegmentMappedReader, OutsideTheVolumeReadsZerosAndFails) {
    NumberedDisk disk;
    SegmentMappedReader reader(disk, twoSegments());
    reader.volumeBase = 10 * kSectorSize;
    EXPECT_FALSE(reader.seek(12 * kSectorSize, 0));
    bool ok = true;
    EXPECT_EQ(sectorsRead(reader, 11 * kSectorSize, 2 * kSectorSize, &ok), (std::vector<int>{43, 0}));
    EXPECT_FALSE(ok);
    reader.volumeBase = 0;  // before the volume
    EXPECT_EQ(sectorsRead(reader, 9 * kSectorSize, 2 * kSectorSize, &ok), (std::vector<int>{0, 10}));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(reader.seek(INT64_MAX, 0));
    EXPECT_EQ(sectorsRead(reader, INT64_MAX - 2, kSectorSize, &ok), (std::vector<int>{0}));

    // A map that does not hold reads as nothing at all.
    SegmentMappedReader empty(disk, {});
    EXPECT_EQ(sectorsRead(empty, 0, kSectorSize, &ok), (std::vector<int>{0}));
    EXPECT_FALSE(ok);
}

TEST(SegmentMappedReader, OnlySoundMapsAreTaken) {
    EXPECT_TRUE(isSoundMap(twoSegments(), 64));
    const std::vector<std::vector<VolumeSegment>> broken{
        {},                                            // nothing
        {{0, 4, 0, {10}}, {5, 4, 0, {20}}},            // a gap
        {{0, 4, 0, {10}}, {3, 4, 0, {20}}},            // an overlap
        {{1, 4, 0, {10}}},                             // not from sector 0
        {{0, 4, 0, {}}},                               // no stripe
        {{0, 0, 0, {10}}},                             // no sectors
        {{0, 8, 0, {10, 20}}},                         // striped without a chunk size
        {{0, 6, 2, {10, 20}}},                         // not whole chunks per stripe
        {{0, 8, 2, {10, 61}}},                         // a stripe past the disk's end
        {{0, 4, 0, {-1}}},                             // before the disk
        {{0, INT64_MAX, 0, {0}}},                     // larger than the disk
    };
    for (std::size_t i = 0; i < broken.size(); ++i) EXPECT_FALSE(isSoundMap(broken[i], 64)) << i;
}

}  // namespace
}  // namespace quillon
