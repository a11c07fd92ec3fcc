// The pieces the advanced searches are made of: the chunked volume scan, the FAT-table
// and heap-start tests, and the rules that take a slot or entry set found anywhere for
// a directory entry; on bytes made here, the broken cases beside the good ones.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "base/WorkerControl.h"
#include "disk/readWriteInterface.h"
#include "disk/VolumeScan.h"
#include "fs/fat/FatSearch.h"
#include "fs/fat/FatSlotRules.h"
#include "support/RecordingHost.h"

namespace quillon {
namespace {

// One mebibyte, 1048576 bytes, used both as the scan's chunk size and to size and place the test
// disks.
constexpr std::int64_t kMiB = 1 << 20;

// A disk held in memory whose positioning fails at the offsets given.
class MemoryReader : public readWriteInterface {
public:
    // The disk starts all zero, so only the bytes a test writes can match any signature.
    explicit MemoryReader(std::size_t bytes) : disk(bytes, 0) {}
    bool open(const std::filesystem::path&) override { return true; }
    std::string formatName() const override { return "memory"; }
    // Every attempt is counted per offset, failing ones too, so a test can check how often an
    // offset was tried; the origin argument is ignored and a failed seek leaves `at` where it was.
    bool seek(std::int64_t offset, std::int32_t) override {
        ++seeks[offset];
        if (failing.count(offset)) return false;
        at = offset;
        return true;
    }
    // Reads never fail: bytes outside the disk come back as zero and `at` still moves on by the
    // full length.
    bool read(void* buffer, std::uint32_t length) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::int64_t where = at + i;
            out[i] = where >= 0 && where < static_cast<std::int64_t>(disk.size()) ? disk[static_cast<std::size_t>(where)] : 0;
        }
        at += length;
        return true;
    }
    // Writes the value in host byte order through memcpy; the offset must leave four bytes inside
    // the disk.
    void put32(std::int64_t offset, std::uint32_t value) { std::memcpy(&disk[static_cast<std::size_t>(offset)], &value, 4); }

    std::vector<std::uint8_t> disk;
    std::set<std::int64_t> failing;
    std::map<std::int64_t, int> seeks;
    std::int64_t at = 0;
};

// The volume is 3 MiB less 512 bytes, cut into 1 MiB chunks with 1024 bytes of look-ahead, so
// there are ceil((3 MiB - 512) / 1 MiB) = 3 chunks.
TEST(VolumeScan, AChunkThatCannotBePositionedIsSkippedOnceAndTheScanGoesOn) {
    MemoryReader reader(3 * kMiB);
    // Offset 2 MiB + 5 is byte 5 of chunk index 2, which the callback checks below.
    reader.disk[2 * kMiB + 5] = 7;
    // Chunk 1 starts at 1 MiB, so its positioning fails.
    reader.failing.insert(kMiB);
    std::vector<std::int64_t> offsets;
    std::vector<std::size_t> sizes;
    VolumeScan scan(reader, 3 * kMiB - 512, kMiB, 1024);
    EXPECT_EQ(scan.chunkCount(), 3);
    EXPECT_TRUE(scan.run([&](const ScanChunk& chunk) {
        offsets.push_back(chunk.offset);
        sizes.push_back(chunk.bytes.size());
        if (chunk.index == 2) {
            EXPECT_EQ(chunk.bytes.u8(5), 7);
        }
        return true;
    }));
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, kMiB, 2 * kMiB}));
    // The look-ahead stops at the volume's end; the failed chunk comes without bytes.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{kMiB + 1024, 0, kMiB - 512}));
    // The failed offset is tried exactly once, with no retry.
    EXPECT_EQ(reader.seeks[kMiB], 1);
}

TEST(VolumeScan, ABufferThatCannotBeHadEndsTheScanAndBytesAnywhereAreReadAsWholeSectors) {
    MemoryReader reader(4096);
    bool visited = false;
    // A chunk size of INT64_MAX / 4 cannot be given a buffer, so run returns false before calling
    // the callback even once.
    EXPECT_FALSE(VolumeScan(reader, INT64_MAX / 4, INT64_MAX / 4).run([&](const ScanChunk&) { return visited = true; }));
    EXPECT_FALSE(visited);
    // Each byte holds the low eight bits of its offset, so offset 1000 holds 1000 mod 256 = 232.
    for (std::size_t i = 0; i < reader.disk.size(); ++i) reader.disk[i] = static_cast<std::uint8_t>(i);
    // Bytes 1000 to 1039 span the sectors starting at 512 and 1024, so the read ends at 1536, a
    // whole-sector boundary.
    const auto bytes = readBytesAt(reader, 1000, 40);
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(1000));
    EXPECT_EQ(reader.at % 512, 0) << "reads end on a sector boundary";
    // 512 is the start of the sector holding offset 1000, so this read cannot be positioned and
    // comes back as four zero bytes, not as an empty vector.
    reader.failing.insert(512);
    EXPECT_EQ(readBytesAt(reader, 1000, 4), std::vector<std::uint8_t>(4, 0));
}

TEST(FatSearch, SignaturesOfEachKind) {
    std::uint8_t sector[8];
    // Puts two 32-bit entries into the 8-byte sector, the first two FAT entries as the signature
    // tests see them.
    const auto with = [&](std::uint32_t first, std::uint32_t second) {
        std::memcpy(sector, &first, 4);
        std::memcpy(sector + 4, &second, 4);
        return ByteView(sector, 8);
    };
    EXPECT_TRUE(beginsFatTable(with(0xFFFFFFF8, 0xFFFFFFFF), FatTableSignature::Fat16));
    // FAT16 also takes the first entry with its top bit clear and any second entry, here 0.
    EXPECT_TRUE(beginsFatTable(with(0x7FFFFFF8, 0), FatTableSignature::Fat16)) << "the dirty-volume bit";
    EXPECT_FALSE(beginsFatTable(with(0xFFFFFFF0, 0xFFFFFFFF), FatTableSignature::Fat16));
    // FAT12 looks at the low 24 bits: F8 and F0 media bytes pass, E0 does not, nor a middle byte
    // other than FF.
    EXPECT_TRUE(beginsFatTable(with(0x00FFFFF8, 0), FatTableSignature::Fat12));
    EXPECT_TRUE(beginsFatTable(with(0x00FFFFF0, 0), FatTableSignature::Fat12)) << "a floppy's media byte";
    EXPECT_FALSE(beginsFatTable(with(0x00FFFFE0, 0), FatTableSignature::Fat12));
    EXPECT_FALSE(beginsFatTable(with(0x00FF0FF8, 0), FatTableSignature::Fat12));
    // FAT32 wants 0x0FFFFFF8 first and takes either 0xFFFFFFFF or 0x07FFFFFF second; a first entry
    // of 0xFFFFFFF8 is refused.
    EXPECT_TRUE(beginsFatTable(with(0x0FFFFFF8, 0xFFFFFFFF), FatTableSignature::Fat32));
    EXPECT_TRUE(beginsFatTable(with(0x0FFFFFF8, 0x07FFFFFF), FatTableSignature::Fat32)) << "mkfs.vfat's entry 1";
    EXPECT_FALSE(beginsFatTable(with(0xFFFFFFF8, 0xFFFFFFFF), FatTableSignature::Fat32));
    // exFAT needs exactly 0xFFFFFFF8 then 0xFFFFFFFF; a second entry of 0x0FFFFFFF fails.
    EXPECT_TRUE(beginsFatTable(with(0xFFFFFFF8, 0xFFFFFFFF), FatTableSignature::ExFat));
    EXPECT_FALSE(beginsFatTable(with(0xFFFFFFF8, 0x0FFFFFFF), FatTableSignature::ExFat));
    // The heap start is two all-ones entries; a view shorter than 8 bytes is refused.
    EXPECT_TRUE(beginsClusterHeap(with(0xFFFFFFFF, 0xFFFFFFFF)));
    EXPECT_FALSE(beginsClusterHeap(with(0xFFFFFFF8, 0xFFFFFFFF)));
    EXPECT_FALSE(beginsClusterHeap(ByteView(sector, 4))) << "a cut sector";
}

TEST(FatSearch, LimitsAndStopsOfTheTableAndHeapSearches) {
    MemoryReader reader(static_cast<std::size_t>(12 * kMiB));
    // Five FAT32 signatures 4096 bytes apart, all within the first MiB, each with a heap-start
    // pattern 512 bytes further on.
    for (int copy = 0; copy < 5; ++copy) {
        reader.put32(copy * 4096, 0x0FFFFFF8);
        reader.put32(copy * 4096 + 4, 0x0FFFFFFF);
        reader.put32(copy * 4096 + 512, 0xFFFFFFFF);
        reader.put32(copy * 4096 + 516, 0xFFFFFFFF);
    }
    // A sixth FAT32 signature far from the others, found only when the limit lets the search go on
    // past the first five.
    reader.put32(11 * kMiB, 0x0FFFFFF8);
    reader.put32(11 * kMiB + 4, 0x0FFFFFFF);
    WorkerControl control;
    test::RecordingHost host;
    const std::int64_t size = 12 * kMiB;
    const FatTableSearch fat32{FatTableSignature::Fat32, true, false};
    // With a limit of 3 only the first three positions come back.
    EXPECT_EQ(findFatTablePositions(reader, control, host, size, 3, fat32),
              (std::vector<std::int64_t>{0, 4096, 8192}));
    EXPECT_EQ(host.statuses.back(), "found fat entry  3 ");
    EXPECT_EQ(host.statuses.front(), "Parsing Disk Currently at position 0.000000 of the disk of size 12582912.000000");
    // The last progress report is 1000.
    EXPECT_EQ(host.positions.back(), 1000);
    // A limit of 10 finds all six signatures: the five copies and the one at 11 MiB.
    EXPECT_EQ(findFatTablePositions(reader, control, host, size, 10, fat32).size(), 6u);
    // The heap search stops past its limit: one more than asked.
    EXPECT_EQ(findHeapPositions(reader, control, size, 3).size(), 4u);

    // Stop is looked at after each chunk; FAT16's search takes it as answered.
    control.requestStop();
    // The first chunk is still searched in full, giving its five positions, and the stop request
    // is left set.
    EXPECT_EQ(findFatTablePositions(reader, control, host, size, 10, fat32).size(), 5u);
    EXPECT_TRUE(control.stopRequested());
    // The FAT16 search built with its last flag set returns nothing and clears the stop request.
    EXPECT_TRUE(findFatTablePositions(reader, control, host, size, 10, {FatTableSignature::Fat16, false, true}).empty());
    EXPECT_FALSE(control.stopRequested());
}

// A 32-byte slot: name, attribute, stamps, cluster and size.
struct Slot {
    std::uint8_t bytes[32]{};
    Slot(const char* name, std::uint8_t attribute, std::uint32_t cluster, std::uint32_t size) {
        std::memcpy(bytes, name, 11);
        bytes[11] = attribute;
        // Year 44 counts from 1980; the time is 10:30 with seconds/2 = 7, so 14 seconds.
        const std::uint16_t date = (44 << 9) | (3 << 5) | 15;  // 2024-03-15
        const std::uint16_t time = (10 << 11) | (30 << 5) | 7;
        // The standard FAT slot places: creation time 14, creation date 16, access date 18, high
        // cluster word 20, write time 22, write date 24, low cluster word 26, size 28; byte 13
        // stays 0.
        put16(14, time);
        put16(16, date);
        put16(18, date);
        put16(20, static_cast<std::uint16_t>(cluster >> 16));
        put16(22, time);
        put16(24, date);
        put16(26, static_cast<std::uint16_t>(cluster));
        std::memcpy(bytes + 28, &size, 4);
    }
    void put16(int at, std::uint16_t value) { std::memcpy(bytes + at, &value, 2); }
    ByteView view() const { return ByteView(bytes, 32); }
};

TEST(FatSlotRules, FilesFoldersAndLongNamesFoundAnywhere) {
    // Cluster numbers must be below this count.
    constexpr std::uint64_t kClusters = 1000;
    const Slot file("README  TXT", 0x20, 5, 700);
    EXPECT_TRUE(fat32ScanAccepts(file.view(), kClusters));
    EXPECT_TRUE(fat16ScanAccepts(file.view(), kClusters));
    Slot empty = file;
    // 700 is 0x2BC and fits in the two low size bytes, so zeroing them makes the size 0.
    empty.bytes[28] = empty.bytes[29] = 0;
    EXPECT_FALSE(fat32ScanAccepts(empty.view(), kClusters)) << "FAT32 wants content";
    EXPECT_TRUE(fat16ScanAccepts(empty.view(), kClusters));
    // A cluster equal to the count is out of range.
    EXPECT_FALSE(fat32ScanAccepts(Slot("README  TXT", 0x20, kClusters, 700).view(), kClusters));
    EXPECT_FALSE(fat32ScanAccepts(Slot("README  TXT", 0x21, 5, 700).view(), kClusters)) << "read-only";
    Slot badDate = file;
    badDate.put16(24, (44 << 9) | (13 << 5) | 1);  // month 13
    EXPECT_FALSE(fat32ScanAccepts(badDate.view(), kClusters));
    EXPECT_FALSE(fat16ScanAccepts(badDate.view(), kClusters));
    Slot badTime = file;
    // Hour 24 in the write time is out of range.
    badTime.put16(22, (24 << 11));
    EXPECT_FALSE(fat32ScanAccepts(badTime.view(), kClusters));
    // Creation hundredths of 0 are a real value (what mtools writes); 200 and more are not.
    Slot tenths = file;
    // Byte 13 is the creation hundredths.
    tenths.bytes[13] = 200;
    EXPECT_FALSE(fat32ScanAccepts(tenths.view(), kClusters));
    EXPECT_FALSE(fat32ScanAccepts(Slot(" EADME  TXT", 0x20, 5, 700).view(), kClusters)) << "a blank first character";

    const Slot folder("DOCS       ", 0x10, 9, 0);
    EXPECT_TRUE(fat32ScanAccepts(folder.view(), kClusters));
    EXPECT_TRUE(fat16ScanAccepts(folder.view(), kClusters));
    EXPECT_FALSE(fat32ScanAccepts(Slot("DOCS       ", 0x10, 9, 4096).view(), kClusters)) << "a live folder has no size";
    // A FAT32 folder with cluster 0 is refused.
    EXPECT_FALSE(fat32ScanAccepts(Slot("DOCS       ", 0x10, 0, 0).view(), kClusters));
    // A deleted FAT16 folder passes on its stamps alone.
    EXPECT_TRUE(fat16ScanAccepts(Slot("\xE5OCS       ", 0x10, 0, 77).view(), kClusters));
    EXPECT_FALSE(fat16ScanAccepts(Slot("DOCS       ", 0x10, 0, 0).view(), kClusters));

    // Attribute 0x0F makes this a long-name piece.
    Slot longName("Ab\0c\0d\0e\0f\0", 0x0F, 0, 0);
    // Byte 12 is the piece's type: 0 passes, 0x20 fails.
    longName.bytes[12] = 0;
    EXPECT_TRUE(fat32ScanAccepts(longName.view(), kClusters));
    longName.bytes[12] = 0x20;
    EXPECT_FALSE(fat32ScanAccepts(longName.view(), kClusters));
    Slot underscore("A_\0c\0d\0e\0f\0", 0x0F, 0, 0);
    EXPECT_TRUE(fat16ScanAccepts(underscore.view(), kClusters));
    underscore.bytes[0] = 0xE5;
    EXPECT_FALSE(fat16ScanAccepts(underscore.view(), kClusters)) << "'_' only on a live piece";

    // A volume label (attribute 0x08) marks a FAT32 root without being taken as an entry.
    const Slot label("VOLUME1    ", 0x08, 0, 0);
    EXPECT_TRUE(isFat32RootMarker(label.view()));
    EXPECT_FALSE(fat32ScanAccepts(label.view(), kClusters)) << "the marker is no entry";
    // 0x16 is hidden, system and directory together, also taken as a root marker.
    EXPECT_TRUE(isFat32RootMarker(Slot("$RECYCLE BI", 0x16, 3, 0).view()));
    EXPECT_FALSE(isFat32RootMarker(file.view()));
    EXPECT_FALSE(fat32ScanAccepts(ByteView(file.bytes, 20), kClusters)) << "a cut slot";
}

TEST(FatSlotRules, TheDotPairOfAFolderPlacesClusterTwo) {
    std::uint8_t pair[64]{};
    std::memcpy(pair, Slot(".          ", 0x10, 7, 0).bytes, 32);
    std::memcpy(pair + 32, Slot("..         ", 0x10, 0, 0).bytes, 32);
    // Cluster 7 sits at 100 * 4096, so cluster 2 starts (7 - 2) * 4096 earlier, at 95 * 4096.
    EXPECT_EQ(clusterOriginOfDotPair(ByteView(pair, 64), 100 * 4096, 4096), 95 * 4096);
    EXPECT_FALSE(clusterOriginOfDotPair(ByteView(pair, 64), 100 * 4096 + 32, 4096)) << "not at a sector's start";
    // At 2 * 4096 the origin would be 2 * 4096 - 5 * 4096, before the volume's start.
    EXPECT_FALSE(clusterOriginOfDotPair(ByteView(pair, 64), 2 * 4096, 4096)) << "cluster 2 before the volume";
    EXPECT_FALSE(clusterOriginOfDotPair(ByteView(pair, 40), 100 * 4096, 4096)) << "a cut pair";
    // Byte 33 is the second character of "..", which must stay a blank.
    pair[33] = 'X';
    EXPECT_FALSE(clusterOriginOfDotPair(ByteView(pair, 64), 100 * 4096, 4096));
}

// File, Stream Extension and File Name entries of a set whose name has `length`
// characters.
std::vector<std::uint8_t> exfatSet(std::uint8_t length, std::uint8_t flags = 3) {
    // Each File Name entry holds 15 characters, so 20 characters need (20 + 14) / 15 = 2 entries
    // and the set is 128 bytes.
    const std::size_t names = (length + 14u) / 15u;
    std::vector<std::uint8_t> set((2 + names) * 32, 0);
    set[0] = 0x85;
    // The secondary count covers the Stream Extension and all name entries.
    set[1] = static_cast<std::uint8_t>(1 + names);
    set[4] = 0x20;
    set[32] = 0xC0;
    // Flags default to 3; the test that passes 0 calls that set without allocation.
    set[33] = flags;
    set[35] = length;
    for (std::size_t i = 0; i < names; ++i) set[(2 + i) * 32] = 0xC1;
    return set;
}

TEST(FatSlotRules, ExFatSetsFoundAnywhere) {
    auto set = exfatSet(20);
    // The result is the number of 32-byte entries in the set, 1 + 3 = 4.
    EXPECT_EQ(exFatScanAccepts(ByteView(set.data(), set.size())), 4u);
    EXPECT_EQ(exFatScanAccepts(ByteView(set.data(), set.size() - 1)), 0u) << "a set cut at the buffer's end";
    // Clearing bit 0x80 of each entry type marks the set deleted, which is still accepted.
    set[0] = 0x05;
    set[32] = 0x40;
    set[64] = set[96] = 0x41;
    EXPECT_EQ(exFatScanAccepts(ByteView(set.data(), set.size())), 4u) << "deleted";
    auto noName = exfatSet(0);
    // A zero-length name gives no name entries; the extra zero entry does not make the set
    // acceptable.
    noName.resize(96);
    EXPECT_EQ(exFatScanAccepts(ByteView(noName.data(), noName.size())), 0u);
    auto noAllocation = exfatSet(5, 0);
    EXPECT_EQ(exFatScanAccepts(ByteView(noAllocation.data(), noAllocation.size())), 0u);
    auto reserved = exfatSet(5);
    // Byte 30 of the File entry must be zero.
    reserved[30] = 1;
    EXPECT_EQ(exFatScanAccepts(ByteView(reserved.data(), reserved.size())), 0u);
    auto shortOfNames = exfatSet(20);
    // The second name entry is replaced, so a 20-character name is left with one.
    shortOfNames[96] = 0xC0;
    EXPECT_EQ(exFatScanAccepts(ByteView(shortOfNames.data(), shortOfNames.size())), 0u);
    // 0x83 is a volume label entry with a character count of 5.
    std::uint8_t label[32]{0x83, 5};
    EXPECT_TRUE(isExFatRootMarker(ByteView(label, 32)));
    // A non-zero byte 28 makes it no marker, as does a view cut to 20 bytes.
    label[28] = 1;
    EXPECT_FALSE(isExFatRootMarker(ByteView(label, 32)));
    EXPECT_FALSE(isExFatRootMarker(ByteView(label, 20)));
}

}  // namespace
}  // namespace quillon
