// The HFS+ engine on a small volume built byte by byte: a catalog file that continues
// in the extents-overflow file, a file completed from overflow records next to a
// resource-fork record for the same blocks, a stale duplicate CNID, a missing parent,
// a root folder record naming a child as its parent, and an empty file.
#include "fs/hfsplus/HFSP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <sys/stat.h>

#include "results/SaveDriver.h"
#include "support/ParsedVolume.h"
#include "support/TempDisk.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
// The volume's block size, which is also its node size; each test sets it.
std::uint32_t blockSize = 4096;
constexpr std::uint32_t kLargestBlock = 32768;  // a node size must fit 16 bits
constexpr std::uint32_t kDate = 3'786'000'000;  // 2023-12-22 in seconds since 1904

using Bytes = std::vector<std::uint8_t>;

void putBe16(Bytes& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}
void putBe32(Bytes& out, std::size_t at, std::uint32_t value) {
    putBe16(out, at, value >> 16);
    putBe16(out, at + 2, value & 0xFFFF);
}

// A node: descriptor, records packed from offset 14, offsets table at the end.
Bytes node(std::int8_t kind, std::uint8_t height, const std::vector<Bytes>& records) {
    Bytes out(blockSize, 0);
    out[8] = static_cast<std::uint8_t>(kind);
    out[9] = height;
    putBe16(out, 10, static_cast<std::uint32_t>(records.size()));
    std::size_t at = 14;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::copy(records[i].begin(), records[i].end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        putBe16(out, blockSize - 2 * (i + 1), static_cast<std::uint32_t>(at));
        at += records[i].size();
    }
    return out;
}

Bytes headerNode(std::uint32_t totalNodes) {
    Bytes record(106, 0);
    putBe16(record, 18, blockSize);
    putBe32(record, 22, totalNodes);
    return node(1, 0, {record});
}

Bytes catalogKey(std::uint32_t parent, const std::u16string& name) {
    Bytes key(8 + 2 * name.size(), 0);
    putBe16(key, 0, static_cast<std::uint32_t>(6 + 2 * name.size()));
    putBe32(key, 2, parent);
    putBe16(key, 6, static_cast<std::uint32_t>(name.size()));
    for (std::size_t i = 0; i < name.size(); ++i) putBe16(key, 8 + 2 * i, name[i]);
    return key;
}

Bytes folderRecord(std::uint32_t parent, const std::u16string& name, std::uint32_t id) {
    Bytes record = catalogKey(parent, name);
    Bytes data(88, 0);
    putBe16(data, 0, 1);
    putBe32(data, 8, id);
    putBe32(data, 0x0C, kDate);
    putBe16(data, 0x2A, 040755);
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

Bytes fileRecord(std::uint32_t parent, const std::u16string& name, std::uint32_t id, std::uint64_t size,
                 std::uint32_t totalBlocks, const std::vector<HfsExtent>& extents) {
    Bytes record = catalogKey(parent, name);
    Bytes data(248, 0);
    putBe16(data, 0, 2);
    putBe32(data, 8, id);
    putBe32(data, 0x0C, kDate);        // created
    putBe32(data, 0x10, kDate + 60);   // content modified
    putBe32(data, 0x14, kDate + 120);  // attributes modified
    putBe32(data, 0x18, kDate + 180);  // accessed
    putBe16(data, 0x2A, 0100644);
    putBe32(data, 0x58, static_cast<std::uint32_t>(size >> 32));
    putBe32(data, 0x5C, static_cast<std::uint32_t>(size));
    putBe32(data, 0x64, totalBlocks);
    for (std::size_t i = 0; i < extents.size(); ++i) {
        putBe32(data, 0x68 + 8 * i, extents[i].startBlock);
        putBe32(data, 0x6C + 8 * i, extents[i].blockCount);
    }
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

Bytes threadRecord(std::uint32_t id) {
    Bytes record = catalogKey(id, u"");
    putBe16(record, 0, 6);
    Bytes data(20, 0);
    putBe16(data, 0, 3);
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

Bytes overflowRecord(std::uint8_t forkType, std::uint32_t file, std::uint32_t startBlock, HfsExtent extent) {
    Bytes record(12 + 64, 0);
    putBe16(record, 0, 10);
    record[2] = forkType;
    putBe32(record, 4, file);
    putBe32(record, 8, startBlock);
    putBe32(record, 12, extent.startBlock);
    putBe32(record, 16, extent.blockCount);
    return record;
}

Bytes filled(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return out;
}

class HfsVolume : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        blockSize = GetParam();
        big = filled(3 * blockSize + 100, 2);
        // Header: block size, 512 blocks; the extents file at blocks 4-5; the catalog
        // at 8-9 and, through an overflow record, 20-21.
        Bytes header(512, 0);
        header[0] = 'H';
        header[1] = '+';
        header[3] = 4;
        putBe32(header, 0x28, blockSize);
        putBe32(header, 0x2C, 512);
        putBe32(header, 0xC0 + 4, 2 * blockSize);
        putBe32(header, 0xC0 + 12, 2);
        putBe32(header, 0xC0 + 16, 4);
        putBe32(header, 0xC0 + 20, 2);
        putBe32(header, 0x110 + 4, 4 * blockSize);
        putBe32(header, 0x110 + 12, 4);
        putBe32(header, 0x110 + 16, 8);
        putBe32(header, 0x110 + 20, 2);
        disk.write(1024, header);

        disk.write(4 * blockSize, headerNode(2));
        disk.write(5 * blockSize, node(-1, 1, {overflowRecord(0, 4, 2, {20, 2}),
                                            overflowRecord(0xFF, 30, 2, {60, 1}),  // the resource fork's
                                            overflowRecord(0, 30, 2, {40, 1}),
                                            overflowRecord(0, 30, 3, {50, 1})}));

        disk.write(8 * blockSize, headerNode(4));
        disk.write(9 * blockSize, node(-1, 1, {folderRecord(16, u"Vol", 2),  // names a child as its parent
                                            threadRecord(2),
                                            folderRecord(2, u"Docs", 16),
                                            fileRecord(16, u"a.txt", 17, 5000, 2, {{30, 2}})}));
        disk.write(20 * blockSize, node(-1, 1, {fileRecord(2, u"big.bin", 30, 3 * blockSize + 100, 4, {{32, 2}}),
                                             fileRecord(2, u"stale.txt", 17, 10, 1, {{70, 1}}),
                                             fileRecord(99, u"lost.txt", 40, 10, 1, {{71, 1}}),
                                             fileRecord(2, u"empty.txt", 41, 0, 0, {})}));
        disk.write(21 * blockSize, node(0, 2, {catalogKey(1, u"x")}));

        disk.write(30 * blockSize, aText);
        disk.write(32 * blockSize, Bytes(big.begin(), big.begin() + 2 * blockSize));
        disk.write(40 * blockSize, Bytes(big.begin() + 2 * blockSize, big.begin() + 3 * blockSize));
        disk.write(50 * blockSize, Bytes(big.begin() + 3 * blockSize, big.end()));
        disk.write(60 * blockSize, filled(blockSize, 99));
    }

    Bytes saved(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    test::TempDisk disk = test::TempDisk::sparse(512 * kLargestBlock);
    Bytes aText = filled(5000, 1);
    Bytes big;
    test::TempFolder scratch;
    fs::path output = scratch.path;
};

TEST_P(HfsVolume, StandardModeReadsEveryNodeThroughTheCatalogsOverflowExtents) {
    const auto volume = test::parseVolume(disk.path(), 0, true);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->volume.fileSystem, "HFS+");
    const auto entries = volume->allEntries();
    std::vector<std::string> paths;
    for (const auto& [path, record] : entries) paths.push_back(path);
    // stale.txt loses to the earlier a.txt; lost.txt has no parent; the root never
    // becomes a child of Docs.
    EXPECT_EQ(paths, (std::vector<std::string>{"Docs", "Docs/a.txt", "big.bin", "empty.txt"}));
    const EntryFacts facts = volume->engine->facts(entries.at("Docs/a.txt"));
    EXPECT_EQ(facts.size, 5000u);
    EXPECT_EQ(facts.attributes, "-Owner:W-Owner:R-OR-GR");
    ASSERT_TRUE(facts.modified);
    EXPECT_EQ(facts.modified->time.seconds, std::int64_t{kDate} + 60 - 2'082'844'800);
}

TEST_P(HfsVolume, FilesComeBackWholeWithTheirContentTimes) {
    const auto volume = test::parseVolume(disk.path(), 0, true);
    ASSERT_TRUE(volume);
    volume->tree.setCheck(volume->engine->volumeItem, true);
    SaveDriver saver(*volume->engine, volume->control, volume->host);
    saver.saveChecked(volume->tree, output);
    struct stat info {};
    ASSERT_EQ(::stat((output / "big.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, std::int64_t{kDate} + 60 - 2'082'844'800) << "the content's modification date";
    EXPECT_EQ(info.st_atime, std::int64_t{kDate} + 180 - 2'082'844'800);
    EXPECT_EQ(saved(output / "Docs" / "a.txt"), aText) << "4096 + 904 bytes";
    EXPECT_EQ(saved(output / "big.bin"), big) << "data-fork overflow records, not the resource fork's";
    EXPECT_TRUE(fs::exists(output / "empty.txt"));
    EXPECT_EQ(fs::file_size(output / "empty.txt"), 0u);
    EXPECT_EQ(saver.summary().failures, 0u);
}

TEST_P(HfsVolume, DeepModePutsFoldersUnderTheOrphanFolderAndFilesInTheFolderBefore) {
    const auto volume = test::parseVolume(disk.path(), 0, true, RecoveryMode::Deep);
    ASSERT_TRUE(volume);
    const auto labels = volume->topLevelLabels();
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"big.bin", u"empty.txt", u"ORPHAN_ENTRY"}));
    const auto entries = volume->allEntries();
    EXPECT_TRUE(entries.count("ORPHAN_ENTRY/Vol"));
    EXPECT_TRUE(entries.count("ORPHAN_ENTRY/Docs/a.txt"));
    EXPECT_TRUE(entries.count("ORPHAN_ENTRY/Docs/lost.txt")) << "the folder of the next lower CNID";
    EXPECT_TRUE(entries.count("ORPHAN_ENTRY/Docs/big.bin")) << "shown at the top level too";
    EXPECT_FALSE(entries.count("ORPHAN_ENTRY/Docs/stale.txt"));
}

TEST_P(HfsVolume, DamagedStructuresGiveFewerEntriesNeverAHang) {
    // An overflow record that adds no blocks, asked for again and again.
    disk.write(5 * blockSize, node(-1, 1, {overflowRecord(0, 30, 2, {0, 0})}));
    // A catalog header claiming more nodes than its file holds, a leaf whose offsets
    // point into the offset table, and a record whose key runs off the node.
    disk.write(8 * blockSize, headerNode(100000));
    Bytes broken = node(-1, 1, {folderRecord(2, u"Docs", 16)});
    putBe16(broken, blockSize - 2, blockSize - 2);
    disk.write(9 * blockSize, broken);
    Bytes runaway = node(-1, 1, {fileRecord(2, u"big.bin", 30, 3 * blockSize + 100, 4, {{32, 2}})});
    putBe16(runaway, 14 + 6, 255);
    disk.write(20 * blockSize, runaway);
    const auto volume = test::parseVolume(disk.path(), 0, true);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->allEntries().empty());

    // A block size that is no power of two ends the parse before anything is read.
    disk.writeBe32(1024 + 0x28, 3000);
    const auto refused = test::parseVolume(disk.path(), 0, true);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->topLevelLabels().empty());
    EXPECT_EQ(refused->host.statuses.back(), "Running process Aborted....");
}

// A pause holds the parse at its next checkpoint until the screen resumes it.
TEST_P(HfsVolume, APausedParseWaitsUntilResumed) {
    const auto volume = test::parseVolume(disk.path(), 0, true);
    ASSERT_TRUE(volume);
    const std::size_t listed = volume->engine->topLevel()->size();
    volume->control.pause();
    std::atomic<bool> done = false;
    std::thread worker([&] {
        volume->engine->parse(RecoveryMode::Standard);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "waits while paused";
    volume->control.resume();
    worker.join();
    EXPECT_EQ(volume->engine->topLevel()->size(), listed);
}

// Blocks larger than the 4 KiB most volumes use are read the same way.
INSTANTIATE_TEST_SUITE_P(BlockSizes, HfsVolume, ::testing::Values(4096u, 16384u, kLargestBlock));

}  // namespace
}  // namespace quillon
