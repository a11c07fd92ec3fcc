// Block maps, extent trees and directory blocks of ext volumes, built byte by byte.
#include "fs/ext2/ExtBlockMap.h"
#include "fs/ext2/ExtDirBlock.h"

#include <gtest/gtest.h>

#include <map>

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first and then the next byte. The casts keep only 16 bits, so 0xF30A becomes
// 0A F3.
void putLe16(Bytes& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
// Splits the value into two 16-bit halves, low half first, so 2000 (0x7D0) becomes D0 07 00 00.
void putLe32(Bytes& out, std::size_t at, std::uint32_t value) {
    putLe16(out, at, value & 0xFFFF);
    putLe16(out, at + 2, value >> 16);
}

// Blocks of a pretend volume, read through the engine's callback; counts the reads.
struct Volume {
    // Blocks that no test wrote are absent from the map. The reader returns zeros for them.
    std::map<std::uint64_t, Bytes> blocks;
    // Counted on every call to the reader, including calls for absent blocks. Tests use it to
    // bound how often the engine fetches the same block.
    std::size_t reads = 0;
    std::size_t blockSize = 1024;

    // Creates the block if it is absent and sizes it to blockSize with zeros. It returns a
    // reference so a test can write numbers into it in place.
    Bytes& block(std::uint64_t number) {
        auto& bytes = blocks[number];
        bytes.resize(blockSize, 0);
        return bytes;
    }
    ExtBlockReader reader() {
        // The lambda captures this, so the Volume must outlive the reader. Each call returns a
        // copy of the stored block, or a fresh zero block.
        return [this](std::uint64_t number) {
            ++reads;
            const auto found = blocks.find(number);
            return found == blocks.end() ? Bytes(blockSize, 0) : found->second;
        };
    }
};

// Packs the words little-endian into the 60-byte block area, word i at byte i*4. Callers pass at
// most 15 words; any words not given stay zero.
ExtInode mapInode(const std::vector<std::uint32_t>& words) {
    ExtInode inode;
    Bytes area(60, 0);
    for (std::size_t i = 0; i < words.size(); ++i) putLe32(area, i * 4, words[i]);
    std::copy(area.begin(), area.end(), inode.blocks.begin());
    return inode;
}

// Logical block -> physical block (0: reads as zeros); gaps between runs are holes.
std::vector<std::uint64_t> physicalBlocks(const std::vector<ExtRun>& runs, std::uint64_t wanted) {
    // A logical block that no run covers stays 0, which makes it a hole.
    std::vector<std::uint64_t> out(wanted, 0);
    for (const ExtRun& run : runs) {
        // Every run must end within the wanted range. The inner loop clips at wanted anyway, so a
        // bad run cannot write past the vector.
        EXPECT_LE(run.logical + run.count, wanted);
        // A run whose physical start is 0 stays zero throughout rather than counting up from block
        // 1.
        for (std::uint64_t k = 0; k < run.count && run.logical + k < wanted; ++k)
            out[run.logical + k] = run.physical == 0 ? 0 : run.physical + k;
    }
    return out;
}

TEST(ExtBlockMap, DirectSingleDoubleAndTripleIndirectWithHoles) {
    Volume volume;  // 1 KiB blocks: 256 numbers per indirect block
    std::vector<std::uint32_t> words(15, 0);
    for (std::uint32_t i = 0; i < 12; ++i) words[i] = i == 5 ? 0 : 1000 + i;  // logical 5 is a hole
    // Words 12, 13 and 14 name the single, double and triple indirect blocks.
    words[12] = 50;
    words[13] = 60;
    words[14] = 70;
    putLe32(volume.block(50), 0, 2000);  // logical 12; the rest of the single block are holes
    // Entry 1 of the double block, at byte 4, covers logicals 12+256+256 through 12+256+511.
    putLe32(volume.block(60), 4, 61);    // the second 256 of the double block
    putLe32(volume.block(61), 0, 3000);  // logical 12 + 256 + 256
    // Triple chain: entry 0 of block 70 names 71, entry 0 of 71 names 72, and entry 2 of 72 (byte
    // 8) holds the data block.
    putLe32(volume.block(70), 0, 71);
    putLe32(volume.block(71), 0, 72);
    putLe32(volume.block(72), 8, 4000);  // logical 12 + 256 + 65536 + 2
    // 12 direct blocks, plus 256 from the single block, plus 256*256 from the double block, gives
    // 65804.
    const std::uint64_t tripleStart = 12 + 256 + 65536;
    // Asking for tripleStart + 3 blocks makes entry 2 of the last triple-level block the final
    // logical block.
    const auto runs = extBlockRuns(mapInode(words), tripleStart + 3, 1 << 20, 1024, volume.reader());
    const auto blocks = physicalBlocks(runs, tripleStart + 3);
    EXPECT_EQ(blocks[0], 1000u);
    EXPECT_EQ(blocks[5], 0u);
    EXPECT_EQ(blocks[11], 1011u);
    EXPECT_EQ(blocks[12], 2000u);
    // Every entry of block 50 except entry 0 is zero, so logical 13 is a hole.
    EXPECT_EQ(blocks[13], 0u);
    EXPECT_EQ(blocks[12 + 256 + 256], 3000u);
    EXPECT_EQ(blocks[tripleStart + 2], 4000u);
    // Entry 1 of block 72 is zero, so the block just before the mapped one is a hole.
    EXPECT_EQ(blocks[tripleStart + 1], 0u);
}

TEST(ExtBlockMap, IndirectBlocksThatLoopOrLieBeyondTheVolumeAreHoles) {
    Volume volume;
    std::vector<std::uint32_t> words(15, 0);
    words[0] = 999'999;  // beyond the volume
    words[13] = 60;
    putLe32(volume.block(60), 0, 60);  // names itself
    // Both the single-level and second-level entries of the double block lead back to block 60.
    putLe32(volume.block(60), 4, 60);
    const auto runs = extBlockRuns(mapInode(words), 1000, 1000, 1024, volume.reader());
    const auto blocks = physicalBlocks(runs, 1000);
    EXPECT_TRUE(std::all_of(blocks.begin(), blocks.end(), [](auto b) { return b == 0; }));
    // The engine reads block 60 once and does not follow the loop. Block 999999 is also fetched at
    // most once.
    EXPECT_LE(volume.reads, 2u) << "each indirect block is read at most once";
}

// Builds an extent header in the 60-byte area: magic at 0, entry count at 2, maximum of 4 at 4,
// and depth at 6. Entries of 12 bytes each start at 12, so 12 + 4*12 fills the area exactly.
ExtInode extentInode(std::uint16_t depth, const std::vector<std::array<std::uint32_t, 3>>& entries) {
    ExtInode inode;
    inode.flags = ExtInode::kExtentsFlag;
    Bytes area(60, 0);
    putLe16(area, 0, 0xF30A);
    putLe16(area, 2, static_cast<std::uint32_t>(entries.size()));
    putLe16(area, 4, 4);
    putLe16(area, 6, depth);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 12 + i * 12;
        putLe32(area, at, entries[i][0]);
        // A leaf entry is logical start (32 bits), length (16 bits) and physical start (low 32
        // bits at +8). An index entry is logical start followed by the child block at +4.
        if (depth == 0) {
            putLe16(area, at + 4, entries[i][1]);
            putLe32(area, at + 8, entries[i][2]);
        } else {
            putLe32(area, at + 4, entries[i][1]);
        }
    }
    std::copy(area.begin(), area.end(), inode.blocks.begin());
    return inode;
}

TEST(ExtBlockMap, ExtentTreesOfAnyDepthWithGapsAndUnwrittenExtents) {
    Volume volume;
    // The inode points to one index node, which holds six extents.
    const ExtInode inode = extentInode(1, {{{0, 500, 0}}});
    Bytes& leaf = volume.block(500);
    putLe16(leaf, 0, 0xF30A);
    putLe16(leaf, 2, 6);
    // Depth 0 makes block 500 a leaf. Its six entries would not fit in the inode's four slots.
    putLe16(leaf, 6, 0);
    // 32768 + 2 marks a two-block unwritten extent, so logicals 12 and 13 read as zeros. Logicals
    // 4 to 9 and 15 lie in gaps and read as holes.
    const std::uint32_t extents[6][3] = {{0, 2, 100}, {2, 1, 200}, {3, 1, 300}, {10, 2, 400},
                                         {12, 32768 + 2, 600}, {14, 1, 700}};
    for (std::size_t i = 0; i < 6; ++i) {
        putLe32(leaf, 12 + i * 12, extents[i][0]);
        putLe16(leaf, 16 + i * 12, extents[i][1]);
        putLe32(leaf, 20 + i * 12, extents[i][2]);
    }
    const auto blocks = physicalBlocks(extBlockRuns(inode, 16, 1 << 20, 1024, volume.reader()), 16);
    EXPECT_EQ(blocks, (std::vector<std::uint64_t>{100, 101, 200, 300, 0, 0, 0, 0, 0, 0, 400, 401, 0, 0, 700, 0}));
}

TEST(ExtBlockMap, AnIndexNodeNamingItselfEnds) {
    Volume volume;
    const ExtInode inode = extentInode(1, {{{0, 500, 0}}});
    Bytes& node = volume.block(500);
    putLe16(node, 0, 0xF30A);
    putLe16(node, 2, 1);
    putLe16(node, 6, 1);
    // Byte 16 is the child field of entry 0 (12 + 4), so this index node names itself as its
    // child.
    putLe32(node, 16, 500);
    const auto runs = extBlockRuns(inode, 8, 1 << 20, 1024, volume.reader());
    EXPECT_TRUE(runs.empty());
    // Block 500 is fetched once, the self-reference ends the walk, and no runs are produced.
    EXPECT_EQ(volume.reads, 1u);
}

// The layout is inode (32 bits), record length (16 bits at 4), name length (8 bits at 6), type (at
// 7) and name from 8. The length must be at least 8 plus the name's byte count.
Bytes entryBytes(std::uint32_t inode, std::uint16_t length, const std::string& name, std::uint8_t type) {
    Bytes out(length, 0);
    putLe32(out, 0, inode);
    putLe16(out, 4, length);
    out[6] = static_cast<std::uint8_t>(name.size());
    out[7] = type;
    std::copy(name.begin(), name.end(), out.begin() + 8);
    return out;
}

TEST(ExtDirBlock, LiveEntriesAndRemovedNamesInTheSlack) {
    Bytes block;
    for (const Bytes& entry : {entryBytes(2, 12, ".", 2), entryBytes(2, 12, "..", 2),
                               entryBytes(12, 40, "keep.txt", 1)})  // covers a removed entry
        block.insert(block.end(), entry.begin(), entry.end());
    const Bytes removed = entryBytes(13, 20, "gone.bin", 1);
    // keep.txt needs only 16 of its 40 bytes, so the removed 20-byte record fits from byte 24 + 16
    // = 40 to byte 59.
    std::copy(removed.begin(), removed.end(), block.begin() + 24 + 16);
    // This record takes the rest of the 1024-byte block. Its name length is the string's byte
    // count, not its character count.
    const Bytes last = entryBytes(14, static_cast<std::uint16_t>(1024 - block.size()), "café", 2);
    block.insert(block.end(), last.begin(), last.end());
    const auto entries = parseExtDirBlock(ByteView(block.data(), block.size()), true, 100);
    // The five entries are ".", "..", keep.txt, the removed name found in keep.txt's slack, and
    // café.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2].name, "keep.txt");
    EXPECT_FALSE(entries[2].deleted);
    EXPECT_EQ(entries[3].name, "gone.bin");
    EXPECT_EQ(entries[3].inode, 13u);
    EXPECT_TRUE(entries[3].deleted);
    EXPECT_EQ(entries[4].name, "café");
    EXPECT_EQ(entries[4].fileType, 2);

    EXPECT_EQ(parseExtDirBlock(ByteView(block.data(), block.size()), true, 100, false).size(), 4u)
        << "without slack, the removed name is not read";
    // A limit of 13 keeps gone.bin (inode 13) and drops café (inode 14).
    EXPECT_EQ(parseExtDirBlock(ByteView(block.data(), block.size()), true, 13).size(), 4u)
        << "inodes beyond the count are not kept";
}

TEST(ExtDirBlock, SixteenBitNameLengthsAndLengthsThatCannotBe) {
    Bytes block(1024, 0);
    putLe32(block, 0, 11);
    putLe16(block, 4, 16);
    // Bytes 6 and 7 are read together as the name length because the file-type argument passed to
    // the parser is false.
    putLe16(block, 6, 5);  // 16-bit length: no file type byte
    std::copy_n("hello", 5, block.begin() + 8);
    putLe32(block, 16, 12);
    // The second record starts at byte 16. A length of 4000 exceeds the 1008 bytes left, so
    // parsing stops and only "hello" is returned.
    putLe16(block, 20, 4000);  // runs past the block: the rest is not trusted
    putLe16(block, 22, 3);
    const auto entries = parseExtDirBlock(ByteView(block.data(), block.size()), false, 100);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "hello");

    Bytes index(1024, 0);
    // The index block has inode 0 and a record length covering the whole block.
    putLe16(index, 4, 1024);
    EXPECT_TRUE(isExtIndexNode(ByteView(index.data(), index.size()), 3));
    EXPECT_FALSE(isExtIndexNode(ByteView(block.data(), block.size()), 3));
    // The same bytes that give false with 3 give true with 0.
    EXPECT_TRUE(isExtIndexNode(ByteView(block.data(), block.size()), 0));
}

}  // namespace
}  // namespace quillon
