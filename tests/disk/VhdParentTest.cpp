// Differencing VHD chains: the fixture chain mbr-logical.vhd <- chain-middle.vhd <-
// chain-child.vhd read as the disk its writes made, and the ways a parent is found,
// refused or missed.
#include "disk/VhdParent.h"

#include <gtest/gtest.h>

#include <fstream>

#include "disk/FileReadSeekFixedVhd.h"
#include "disk/FileReadSeekVHD.h"
#include "disk/openImage.h"
#include "support/DiskCompare.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

using test::allZero;
using test::fixture;
using test::readAt;
using test::RecordingHost;

constexpr std::int64_t kHeader = 512;
constexpr std::int64_t kLocators = kHeader + 576;

class ChainFolder : public ::testing::Test {
protected:
    test::TempFolder scratch;
    std::filesystem::path folder = scratch.path;
    RecordingHost host;

    // Copies fixtures into the folder (writable: some tests patch them).
    void copy(std::initializer_list<const char*> names, const std::filesystem::path& sub = {}) {
        std::filesystem::create_directories(folder / sub);
        for (const char* name : names) {
            std::filesystem::copy_file(fixture(name), folder / sub / name);
            std::filesystem::permissions(folder / sub / name, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
    }
    // Writes into a copied image in place.
    void put(const char* name, std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
        std::fstream file(folder / name, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
    }
    void putBe32(const char* name, std::int64_t offset, std::uint32_t value) {
        put(name, offset, {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
    }
    std::vector<std::uint8_t> get(const char* name, std::int64_t offset, std::size_t count) {
        const auto bytes = test::readWholeFile(folder / name);
        return {bytes.begin() + offset, bytes.begin() + offset + static_cast<std::int64_t>(count)};
    }

    // Writes a differencing image `name` over `parent` (both in the folder) that stores
    // no block: chain-middle.vhd's footer and header with no locators, the parent
    // named in the header with its identifier, an own identifier made from `name`.
    void writeEmptyChild(const std::string& name, const std::string& parent) {
        auto image = test::readWholeFile(fixture("chain-middle.vhd"));
        image.resize(1536);
        std::fill(image.begin() + 68, image.begin() + 84, 0);
        std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(name.size(), 16)),
                  image.begin() + 68);
        bool atStart = false;
        const auto parentFooter = vhdFooterOf(folder / parent, atStart);
        ASSERT_TRUE(parentFooter);
        std::copy(parentFooter->uniqueId.begin(), parentFooter->uniqueId.end(), image.begin() + kHeader + 40);
        std::fill(image.begin() + kHeader + 64, image.begin() + kHeader + 1024, 0);
        for (std::size_t i = 0; i < parent.size(); ++i) image[kHeader + 64 + 2 * i + 1] = static_cast<std::uint8_t>(parent[i]);
        image.resize(image.size() + 512, 0xFF);  // the block table: no block stored
        image.insert(image.end(), image.begin(), image.begin() + 512);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    std::unique_ptr<FileReadSeekVHD> openIn(const std::filesystem::path& path, bool expected = true) {
        auto reader = std::make_unique<FileReadSeekVHD>(&host);
        EXPECT_EQ(reader->open(path), expected) << (host.messages.empty() ? "" : host.messages.back());
        return reader;
    }
};

// The child's blocks hold 0xEE wherever its sector bitmap is clear, so reading
// them instead of the parent's sectors would show.
TEST(FileReadSeekVHDChain, EveryLevelReadsTheDiskItsWritesMade) {
    RecordingHost host;
    for (const char* name : {"chain-middle", "chain-child"}) {
        SCOPED_TRACE(name);
        FileReadSeekVHD reader(&host);
        ASSERT_TRUE(reader.open(fixture(std::string(name) + ".vhd")));
        EXPECT_EQ(reader.formatName(), "VHD (differencing)");
        EXPECT_EQ(test::diskSha256(reader), test::expectedDiskSha256(name));
    }
    FileReadSeekVHD child(&host);
    ASSERT_TRUE(child.open(fixture("chain-child.vhd")));
    EXPECT_EQ(child.parentPath.filename(), "chain-middle.vhd");
    auto* middle = dynamic_cast<FileReadSeekVHD*>(child.parent.get());
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->parentPath.filename(), "mbr-logical.vhd");

    // Blocks that no level stores are reported unstored through the chain; sectors
    // the child holds are not.
    FileReadSeekVHD base(&host);
    ASSERT_TRUE(base.open(fixture("mbr-logical.vhd")));
    int unstoredBlocks = 0;
    for (std::int64_t block = 0; block < 18; ++block) {
        if (block == 0 || block == 6 || block == 7 || block == 8 || block == 17) continue;  // written in the chain
        if (base.unstoredSectorsAt(block * 4096) == 0) continue;
        ++unstoredBlocks;
        EXPECT_EQ(child.unstoredSectorsAt(block * 4096), 4096) << block;
    }
    EXPECT_GT(unstoredBlocks, 0);
    for (const std::int64_t sector : {104, 32768, 70000}) EXPECT_EQ(child.unstoredSectorsAt(sector), 0) << sector;
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ChainFolder, AMissingParentIsNamedAndTheChildRefused) {
    copy({"chain-child.vhd"});
    auto reader = openIn(folder / "chain-child.vhd", false);
    EXPECT_EQ(host.messages, std::vector<std::string>{
                                 "The parent image of chain-child.vhd is missing: chain-middle.vhd was found neither "
                                 "where its locators point nor beside it."});
    EXPECT_EQ(reader->diskSectorCount, 0);
    EXPECT_FALSE(reader->seek(0, 0));

    // One level further up: the middle image tells about its own parent.
    host.messages.clear();
    copy({"chain-middle.vhd"});
    EXPECT_FALSE(openImage(folder / "chain-child.vhd", host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("The parent image of chain-middle.vhd is missing: mbr-logical.vhd"),
              std::string::npos)
        << host.messages[0];
}

TEST_F(ChainFolder, AParentWithAnotherIdentifierIsNotTaken) {
    copy({"chain-child.vhd", "chain-middle.vhd", "mbr-logical.vhd"});
    putBe32("chain-child.vhd", kHeader + 40, 0x12345678);
    openIn(folder / "chain-child.vhd", false);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "The parent image of chain-child.vhd is missing: " +
                                    (folder / "chain-middle.vhd").string() +
                                    " is there, but its identifier is not the one chain-child.vhd was made from.");
}

// The relative locator is tried first, then an absolute one, then the name beside
// the child; an image there with another identifier is passed over.
TEST_F(ChainFolder, LocatorsAreTriedRelativeThenAbsoluteThenByName) {
    copy({"chain-child.vhd"});
    copy({"chain-middle.vhd", "mbr-logical.vhd"}, "elsewhere");
    std::filesystem::copy_file(fixture("mbr-logical.vhd"), folder / "chain-middle.vhd");  // a stranger by that name
    const std::string url = "file://localhost" + (folder / "elsewhere" / "chain-middle.vhd").string();
    const auto entry = get("chain-child.vhd", kLocators + 24, 24);
    const std::int64_t data = (entry[20] << 24) | (entry[21] << 16) | (entry[22] << 8) | entry[23];
    putBe32("chain-child.vhd", kLocators + 24, 0x4D616358);  // "MacX" instead of "W2ku"
    putBe32("chain-child.vhd", kLocators + 24 + 8, static_cast<std::uint32_t>(url.size()));
    put("chain-child.vhd", data, std::vector<std::uint8_t>(url.begin(), url.end()));

    ImageFile file;
    ASSERT_TRUE(file.open(folder / "chain-child.vhd"));
    std::array<std::uint8_t, 1024> bytes{};
    file.readAt(kHeader, bytes.data(), bytes.size());
    const auto header = *VhdDynamicHeader::parse(ByteView(bytes.data(), bytes.size()));
    EXPECT_EQ(vhdParentCandidates(folder / "chain-child.vhd", file, header),
              (std::vector<std::filesystem::path>{folder / "chain-middle.vhd",
                                                  folder / "elsewhere" / "chain-middle.vhd"}));

    auto reader = openIn(folder / "chain-child.vhd");
    EXPECT_EQ(reader->parentPath, folder / "elsewhere" / "chain-middle.vhd");
    EXPECT_EQ(test::diskSha256(*reader), test::expectedDiskSha256("chain-child"));

    // No locator at all: the parent's name from the header, beside the child.
    std::filesystem::remove(folder / "chain-middle.vhd");
    std::filesystem::rename(folder / "elsewhere" / "chain-middle.vhd", folder / "chain-middle.vhd");
    std::filesystem::rename(folder / "elsewhere" / "mbr-logical.vhd", folder / "mbr-logical.vhd");
    put("chain-child.vhd", kLocators, std::vector<std::uint8_t>(8 * 24, 0));
    auto named = openIn(folder / "chain-child.vhd");
    EXPECT_EQ(named->parentPath, folder / "chain-middle.vhd");
    EXPECT_EQ(test::diskSha256(*named), test::expectedDiskSha256("chain-child"));
}

TEST_F(ChainFolder, AChainThatLoopsBackIsRefused) {
    copy({"chain-child.vhd", "chain-middle.vhd"});
    put("chain-child.vhd", kHeader + 40, get("chain-child.vhd", 68, 16));  // its own identifier as its parent's
    put("chain-child.vhd", kLocators, std::vector<std::uint8_t>(8 * 24, 0));
    const std::u16string named = u"chain-child.vhd";
    std::vector<std::uint8_t> name(512, 0);
    for (std::size_t i = 0; i < named.size(); ++i) name[2 * i + 1] = static_cast<std::uint8_t>(named[i]);
    put("chain-child.vhd", kHeader + 64, name);

    openIn(folder / "chain-child.vhd", false);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("loops back"), std::string::npos) << host.messages[0];
}

TEST_F(ChainFolder, AChildBlockBeyondTheFileReadsAsZerosAndFails) {
    copy({"chain-child.vhd", "chain-middle.vhd", "mbr-logical.vhd"});
    putBe32("chain-child.vhd", 1536 + 4 * 8, 0x7FFFFFF0);  // block 8: sectors 32768.. are the child's own
    auto reader = openIn(folder / "chain-child.vhd");
    bool ok = true;
    EXPECT_TRUE(allZero(readAt(*reader, 32768 * 512, 4096, &ok)));
    EXPECT_FALSE(ok);
    readAt(*reader, 32767 * 512, 512, &ok);
    EXPECT_TRUE(ok) << "the block before is the parent's";
}

// Differencing images that store nothing, stacked over mbr-logical.vhd: 64 of them
// read as the base disk; a 65th on top is refused with one message naming the image
// opened, before anything deeper is looked for.
TEST_F(ChainFolder, AChainDeeperThanTheLimitIsRefused) {
    copy({"mbr-logical.vhd"});
    const auto layer = [](int level) {
        std::string name = "layer-00.vhd";
        name[6] = static_cast<char>('0' + level / 10);
        name[7] = static_cast<char>('0' + level % 10);
        return name;
    };
    writeEmptyChild(layer(65), "mbr-logical.vhd");
    for (int level = 64; level >= 1; --level) writeEmptyChild(layer(level), layer(level + 1));

    auto deepest = openIn(folder / layer(2));
    EXPECT_EQ(deepest->formatName(), "VHD (differencing)");
    EXPECT_EQ(test::diskSha256(*deepest), test::expectedDiskSha256("mbr-logical"));
    EXPECT_TRUE(host.messages.empty());

    auto reader = openIn(folder / layer(1), false);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"The parent chain of layer-01.vhd is deeper than 64 images."});
    EXPECT_EQ(reader->diskSectorCount, 0);
    EXPECT_FALSE(reader->parent);
}

// A fixed image of the same disk as the parent: its footer, at its end, carries the
// identifier the child recorded, and it gives every sector the chain does not hold.
TEST_F(ChainFolder, AFixedParentGivesTheSectorsTheChildDoesNotHold) {
    copy({"chain-child.vhd", "chain-middle.vhd"});
    std::filesystem::copy_file(fixture("mbr-logical-fixed.vhd"), folder / "mbr-logical.vhd");
    std::filesystem::permissions(folder / "mbr-logical.vhd", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    openIn(folder / "chain-middle.vhd", false);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("its identifier is not the one"), std::string::npos) << host.messages[0];
    host.messages.clear();

    const auto footerAt = static_cast<std::int64_t>(std::filesystem::file_size(folder / "mbr-logical.vhd")) - 512;
    ASSERT_EQ(get("mbr-logical.vhd", footerAt, 8), (std::vector<std::uint8_t>{'c', 'o', 'n', 'e', 'c', 't', 'i', 'x'}));
    put("mbr-logical.vhd", footerAt + 68, get("chain-middle.vhd", kHeader + 40, 16));
    for (const char* name : {"chain-middle", "chain-child"}) {
        SCOPED_TRACE(name);
        auto reader = openIn(folder / (std::string(name) + ".vhd"));
        EXPECT_EQ(test::diskSha256(*reader), test::expectedDiskSha256(name));
    }
    auto middle = openIn(folder / "chain-middle.vhd");
    EXPECT_EQ(middle->parentPath, folder / "mbr-logical.vhd");
    EXPECT_TRUE(dynamic_cast<FileReadSeekFixedVhd*>(middle->parent.get()));
    // A block that neither the middle image nor the dynamic base stores: the fixed
    // parent holds every sector.
    FileReadSeekVHD dynamic(&host);
    ASSERT_TRUE(dynamic.open(fixture("mbr-logical.vhd")));
    std::int64_t block = 1;
    const auto stored = [&](std::int64_t b) {
        return middle->blockTable[static_cast<std::size_t>(b)] != FileReadSeekVHD::kUnallocatedBlock ||
               dynamic.unstoredSectorsAt(b * 4096) == 0;
    };
    while (block < 18 && stored(block)) ++block;
    ASSERT_LT(block, 18);
    EXPECT_EQ(middle->unstoredSectorsAt(block * 4096), 0) << block;
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace quillon
