// Catalog leaf records decoded from bytes: folders, files, and what is passed over.
#include "fs/hfsplus/HfsCatalogRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

void putBe(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value, int width) {
    for (int k = 0; k < width; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - k)));
}

constexpr std::size_t kOffset = 14;  // after the node descriptor

// A node holding one record at kOffset: key (parent 2, name "ab"), then `type`'s data.
std::vector<std::uint8_t> nodeWith(std::uint16_t type, std::uint32_t id, std::size_t dataBytes,
                                   std::uint16_t keyLength = 10) {
    std::vector<std::uint8_t> node(kOffset + 12 + dataBytes, 0);
    putBe(node, kOffset, keyLength, 2);
    putBe(node, kOffset + 2, 2, 4);
    putBe(node, kOffset + 6, 2, 2);
    putBe(node, kOffset + 8, 'a', 2);
    putBe(node, kOffset + 10, 'b', 2);
    const std::size_t data = kOffset + 12;
    if (dataBytes < 0x2C) return node;
    putBe(node, data, type, 2);
    putBe(node, data + 0x08, id, 4);
    putBe(node, data + 0x0C, 100, 4);
    putBe(node, data + 0x10, 200, 4);
    putBe(node, data + 0x18, 300, 4);
    putBe(node, data + 0x2A, 0100644, 2);
    if (dataBytes >= 0xA8) {
        putBe(node, data + 0x58, 5000, 8);      // logical size
        putBe(node, data + 0x58 + 12, 2, 4);    // total blocks
        putBe(node, data + 0x58 + 16, 40, 4);   // first extent: block 40, one block
        putBe(node, data + 0x58 + 20, 1, 4);
        putBe(node, data + 0x58 + 28, 1, 4);    // second extent starts at 0: left out
    }
    return node;
}

std::optional<CatalogEntry> parse(const std::vector<std::uint8_t>& node) {
    return HfsCatalogRecord::parse(ByteView(node.data(), node.size()), kOffset);
}

TEST(HfsCatalogRecord, DecodesAFile) {
    const auto entry = parse(nodeWith(CatalogEntry::kFile, 20, 0xA8));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->parentId, 2u);
    EXPECT_EQ(entry->id, 20u);
    EXPECT_EQ(entry->name, u"ab");
    EXPECT_EQ(entry->createDate, 100u);
    EXPECT_EQ(entry->contentModDate, 200u);
    EXPECT_EQ(entry->accessDate, 300u);
    EXPECT_EQ(entry->fileMode, 0100644);
    EXPECT_EQ(entry->logicalSize, 5000u);
    EXPECT_EQ(entry->totalBlocks, 2u);
    ASSERT_EQ(entry->extents.size(), 1u);
    EXPECT_EQ(entry->extents[0].startBlock, 40u);
}

TEST(HfsCatalogRecord, DecodesAFolderWithoutAFork) {
    const auto entry = parse(nodeWith(CatalogEntry::kFolder, 16, 0x58));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isFolder());
    EXPECT_EQ(entry->logicalSize, 0u);
    EXPECT_TRUE(entry->extents.empty());
}

TEST(HfsCatalogRecord, PassesOverWhatIsNoFolderOrFileRecord) {
    const std::vector<std::uint8_t> nodes[] = {
        nodeWith(3, 20, 0xA8),                         // a folder thread record
        nodeWith(CatalogEntry::kFile, 20, 0x58),       // a file cut short before its fork
        nodeWith(CatalogEntry::kFolder, 16, 0x57),     // a folder cut short
        nodeWith(CatalogEntry::kFile, 0, 0xA8),        // CNID 0
        nodeWith(CatalogEntry::kFile, 0x80000000, 0xA8),
        nodeWith(CatalogEntry::kFile, 20, 0xA8, 12),   // key length not 6 + the name
    };
    for (const auto& node : nodes) EXPECT_FALSE(parse(node)) << &node - nodes;
}

}  // namespace
}  // namespace quillon
