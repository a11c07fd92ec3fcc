// The VMDK reader against qemu-img's view of the same disk in every layout qemu-img
// writes (monolithic sparse, stream-optimized, monolithic flat, split sparse, a
// snapshot chain), and on damaged copies: lying grain directories and tables, broken
// compressed grains, missing extent files or parents, descriptors that name no type.
#include "disk/FileReadSeekVmdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "disk/VmdkDescriptor.h"
#include "disk/VmdkParent.h"
#include "disk/openImage.h"
#include "support/DiskCompare.h"
#include "support/FixtureImage.h"
#include "support/OpenFiles.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

using test::allZero;
using test::fixture;
using test::readAt;
using test::TempDisk;

// Where the qemu-made mbr-logical.vmdk keeps its structures (checked below): grain
// size 128 sectors, 512 entries per table, redundant directory at sector 21 listing
// tables at sectors 22 and 26, primary directory at 30 listing 31 and 35.
constexpr std::int64_t kRedundantTables = 22 * 512;
constexpr std::int64_t kPrimaryTables = 31 * 512;
constexpr std::int64_t kGrainBytes = 128 * 512;

std::uint32_t le32At(const TempDisk& disk, std::int64_t offset) {
    const auto bytes = disk.read(offset, 4);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
}

std::vector<std::uint8_t> rawBytes(std::int64_t offset, std::size_t count) {
    return test::fileSectors(test::qemuRawDisk("mbr-logical.vmdk"), offset / 512, static_cast<std::int64_t>(count) / 512);
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string descriptorWith(const std::string& extents) {
    return "# Disk DescriptorFile\nversion=1\nCID=12345678\nparentCID=ffffffff\ncreateType=\"twoGbMaxExtentFlat\"\n\n"
           "# Extent description\n" + extents + "\n# The Disk Data Base\n#DDB\n\nddb.geometry.cylinders = \"73\"\n";
}

// Each grain table entry the reader will follow, in both copies of the directory.
void setGrainEntry(TempDisk& disk, int table, int grain, std::uint32_t value) {
    for (const std::int64_t tables : {kRedundantTables, kPrimaryTables}) disk.writeLe32(tables + table * 2048 + grain * 4, value);
}

TEST(FileReadSeekVmdk, EveryLayoutQemuWritesGivesQemusDisk) {
    for (const std::string name : {"mbr-logical.vmdk", "mbr-logical-stream.vmdk", "mbr-logical-flat.vmdk",
                                   "mbr-logical-splitflat.vmdk", "mbr-logical-split.vmdk"}) {
        FileReadSeekVmdk reader;
        test::expectSameDiskAsQemu(reader, name);
    }
}

TEST(FileReadSeekVmdk, DescriptorFieldsAndExtents) {
    FileReadSeekVmdk sparse;
    ASSERT_TRUE(sparse.open(fixture("mbr-logical.vmdk")));
    ASSERT_TRUE(sparse.descriptor);
    EXPECT_EQ(sparse.descriptor->version, "1");
    EXPECT_EQ(sparse.descriptor->parentCid, "ffffffff");
    EXPECT_EQ(sparse.descriptor->createType, "monolithicSparse");
    EXPECT_EQ(sparse.descriptor->cylinders, "73");
    EXPECT_EQ(sparse.descriptor->heads, "16");
    EXPECT_EQ(sparse.descriptor->sectorsPerTrack, "63");
    ASSERT_EQ(sparse.descriptor->extents.size(), 1u);
    EXPECT_EQ(sparse.descriptor->extents[0].type, "SPARSE");
    EXPECT_EQ(sparse.descriptor->extents[0].fileName, "mbr-logical.vmdk");
    EXPECT_EQ(sparse.formatName(), "VMDK (monolithicSparse)");

    FileReadSeekVmdk split;
    ASSERT_TRUE(split.open(fixture("mbr-logical-split.vmdk")));
    ASSERT_EQ(split.extents.size(), 2u);
    EXPECT_EQ(split.extents[1].start, 4194304);
    EXPECT_EQ(split.diskSectorCount, 4194304 + 106496) << "the extents' sizes added";

    std::string problem;
    const auto parsed = VmdkDescriptor::parse(
        descriptorWith("RW 100 FLAT \"a b.img\" 7\nRDONLY 50 ZERO\nRW 25 SPARSE \"c.vmdk\""), problem);
    ASSERT_TRUE(parsed) << problem;
    ASSERT_EQ(parsed->extents.size(), 3u);
    EXPECT_EQ(parsed->extents[0].fileName, "a b.img");
    EXPECT_EQ(parsed->extents[0].offset, 7);
    EXPECT_EQ(parsed->extents[1].type, "ZERO");
    EXPECT_EQ(parsed->totalSectors(), 175);
    EXPECT_FALSE(VmdkDescriptor::parse("version=1\nRW 100 FLAT \"a.img\" 0\n", problem)) << "no createType";
    EXPECT_FALSE(VmdkDescriptor::parse(descriptorWith("RW lots FLAT \"a.img\""), problem));
    EXPECT_NE(problem.find("malformed extent line"), std::string::npos) << problem;
}

// The descriptor, every extent file and every image under a snapshot are opened for
// reading only, each once.
TEST(FileReadSeekVmdk, OpensEveryFileReadOnly) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"mbr-logical-split.vmdk", {"mbr-logical-split-s001.vmdk", "mbr-logical-split-s002.vmdk", "mbr-logical-split.vmdk"}},
        {"snap-child.vmdk", {"mbr-logical.vmdk", "snap-child.vmdk", "snap-middle.vmdk"}},
    };
    for (const auto& [image, files] : cases) {
        FileReadSeekVmdk reader;
        ASSERT_TRUE(reader.open(fixture(image)));
        std::vector<std::string> opened;
        for (const test::OpenFile& file : test::filesOpenIn(fixture(image).parent_path())) {
            opened.push_back(file.path.filename().string());
            EXPECT_TRUE(file.readOnly) << file.path;
        }
        EXPECT_EQ(opened, files);
    }
}

class VmdkCopy : public ::testing::Test {
protected:
    TempDisk disk = TempDisk::copyOf(fixture("mbr-logical.vmdk"));
    test::RecordingHost host;

    void SetUp() override {
        ASSERT_EQ(le32At(disk, 21 * 512), 22u);
        ASSERT_EQ(le32At(disk, 21 * 512 + 4), 26u);
        ASSERT_EQ(le32At(disk, 30 * 512 + 4), 35u);
    }
    std::unique_ptr<FileReadSeekVmdk> openCopy() {
        auto reader = std::make_unique<FileReadSeekVmdk>(&host);
        EXPECT_TRUE(reader->open(disk.path())) << reader->refusal;
        return reader;
    }
};

// Sector 65,600 lies in grain table 1 (65,536 sectors a table), grain 0, sector 64.
TEST_F(VmdkCopy, GrainEntriesZeroAndOneReadAsZerosAndOthersBeyondTheFileFail) {
    const auto before = rawBytes(65536 * 512 + kGrainBytes, 512);
    setGrainEntry(disk, 1, 0, 1);
    setGrainEntry(disk, 0, 32, 0);  // sectors 4096..4223: the FAT16 boot sector's grain
    setGrainEntry(disk, 0, 64, 0x7FFFFFF0);
    auto reader = openCopy();
    bool ok = false;
    EXPECT_TRUE(allZero(readAt(*reader, 65600 * 512, 512, &ok)));
    EXPECT_TRUE(ok);
    EXPECT_EQ(readAt(*reader, 65536 * 512 + kGrainBytes, 512), before) << "the next grain is untouched";
    EXPECT_TRUE(allZero(readAt(*reader, 4096 * 512, kGrainBytes, &ok)));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(allZero(readAt(*reader, 8192 * 512, 512, &ok)));
    EXPECT_FALSE(ok) << "a grain beyond the file is lost, not silently empty";
    EXPECT_GE(reader->unstoredSectorsAt(4096), 128);
    EXPECT_EQ(reader->unstoredSectorsAt(0), 0);
}

TEST_F(VmdkCopy, MissingTablesReadAsZerosAndLostTablesFail) {
    disk.writeLe32(21 * 512 + 4, 0);  // table 1 does not exist
    disk.writeLe32(21 * 512, 0x7FFFFFF0);  // table 0 lies beyond the file
    auto reader = openCopy();
    bool ok = false;
    EXPECT_TRUE(allZero(readAt(*reader, 65536 * 512, 4096, &ok)));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(allZero(readAt(*reader, 0, 512, &ok)));
    EXPECT_FALSE(ok);
}

// A grain table is read once and kept: a change to the file after the first read is
// not seen, so a sequential read costs one table read per table, not one per sector.
TEST_F(VmdkCopy, GrainTablesAreReadOnce) {
    auto reader = openCopy();
    const auto first = readAt(*reader, 4096 * 512, 512);
    ASSERT_FALSE(allZero(first));
    setGrainEntry(disk, 0, 32, 0);
    EXPECT_EQ(readAt(*reader, 4096 * 512, 512), first);
}

// qemu-img lays the tables one after the other, so a header saying 1024 entries a
// table describes the same disk with one table.
TEST_F(VmdkCopy, TablesOfAnyDeclaredSizeAreRead) {
    disk.writeLe32(44, 1024);
    auto reader = openCopy();
    EXPECT_EQ(readAt(*reader, 65600 * 512, 4096), rawBytes(65600 * 512, 4096));
    EXPECT_EQ(readAt(*reader, 4096 * 512, 4096), rawBytes(4096 * 512, 4096));
}

TEST_F(VmdkCopy, HeadersThatCannotBeUsedAreRefusedWithTheirReason) {
    const std::tuple<std::int64_t, std::uint64_t, const char*> cases[] = {
        {20, 0, "grain size"},                     // grain size 0
        {44, 0xFFFFFFFF, "grain tables"},          // entries per table
        {48, 0x7FFFFFF0, "grain directory"},       // redundant directory beyond the file
        {12, 0x7FFFFFFFFFFFFFFF, "capacity"},      // capacity
    };
    for (const auto& [offset, value, reason] : cases) {
        SCOPED_TRACE(reason);
        TempDisk copy = TempDisk::copyOf(disk.path());
        if (offset == 44) copy.writeLe32(offset, static_cast<std::uint32_t>(value));
        else copy.writeLe64(offset, value);
        FileReadSeekVmdk reader(&host);
        EXPECT_FALSE(reader.open(copy.path()));
        EXPECT_NE(reader.refusal.find(reason), std::string::npos) << reader.refusal;
        EXPECT_EQ(reader.diskSectorCount, 0);
    }
    TempDisk noType = TempDisk::copyOf(disk.path());
    const auto text = noType.read(512, 512);
    const auto key = std::string(text.begin(), text.end()).find("createType=");
    ASSERT_NE(key, std::string::npos);
    noType.writeText(512 + static_cast<std::int64_t>(key), "createTypo");
    FileReadSeekVmdk reader(&host);
    EXPECT_FALSE(reader.open(noType.path()));
    EXPECT_NE(reader.refusal.find("createType"), std::string::npos) << reader.refusal;
    EXPECT_FALSE(reader.open("/nonexistent/disk.vmdk"));
    EXPECT_TRUE(host.messages.empty()) << "the VMDK reader tells nobody";
}

TEST_F(VmdkCopy, FilesThatAreNoSparseExtentOpenButMapNothing) {
    // No descriptor inside: the extent is there, but no extent line says what it is.
    disk.writeLe64(28, 0);
    auto bare = openCopy();
    EXPECT_EQ(bare->diskSectorCount, 0);
    EXPECT_FALSE(bare->seek(0, 0));

    // Neither "KDMV" nor a descriptor: opens, with no sectors.
    FileReadSeekVmdk raw;
    EXPECT_TRUE(raw.open(fixture("mbr-gap.img")));
    EXPECT_EQ(raw.diskSectorCount, 0);
    std::vector<std::uint8_t> sector(512, 0xCC);
    EXPECT_FALSE(raw.seek(0, 0));
    EXPECT_FALSE(raw.read(sector.data(), 512));
    EXPECT_TRUE(allZero(sector)) << "not the file's own bytes";
}

// The descriptor the header points to (offset 28, sectors) is read for its size (36,
// sectors), but never more than 1 MiB of it and never past the end of the file; one
// that starts beyond the file is not there, and the extent maps nothing.
TEST_F(VmdkCopy, TheEmbeddedDescriptorIsReadNoFurtherThanOneMebibyteNorPastTheFile) {
    ASSERT_EQ(le32At(disk, 28), 1u);
    const auto stored = disk.read(512, le32At(disk, 36) * 512);
    const std::string text(stored.begin(), std::find(stored.begin(), stored.end(), 0));
    ASSERT_NE(text.find("createType=\"monolithicSparse\""), std::string::npos);
    const auto end = static_cast<std::int64_t>(std::filesystem::file_size(disk.path()));
    ASSERT_EQ(end % 512, 0);
    constexpr std::size_t kCap = 1 << 20;

    // A descriptor at the end of the file whose comment line runs across the 1 MiB
    // mark, with a malformed extent line after it: read whole, it would be refused.
    std::string large = text + "#" + std::string(kCap - text.size() + 100, '-') + "\nRW lots FLAT \"beyond.img\"\n";
    large.resize((large.size() + 511) / 512 * 512, '\0');
    std::string problem;
    ASSERT_FALSE(VmdkDescriptor::parse(large, problem));
    TempDisk capped = TempDisk::copyOf(disk.path());
    capped.writeText(end, large);
    capped.writeLe64(28, static_cast<std::uint64_t>(end / 512));
    capped.writeLe64(36, ~0ull);
    FileReadSeekVmdk reader;
    ASSERT_TRUE(reader.open(capped.path())) << reader.refusal;
    ASSERT_TRUE(reader.descriptor);
    EXPECT_EQ(reader.descriptor->extents.size(), 1u);
    EXPECT_EQ(reader.diskSectorCount, 73728);
    EXPECT_EQ(readAt(reader, 4096 * 512, 4096), rawBytes(4096 * 512, 4096));

    // A descriptor in the last two sectors that says it is 40 sectors long.
    std::string last = text;
    last.resize(1024, '\0');
    TempDisk atEnd = TempDisk::copyOf(disk.path());
    atEnd.writeText(end, last);
    atEnd.write(512, std::vector<std::uint8_t>(stored.size(), 0));  // the old place holds nothing
    atEnd.writeLe64(28, static_cast<std::uint64_t>(end / 512));
    atEnd.writeLe64(36, 40);
    FileReadSeekVmdk cut;
    ASSERT_TRUE(cut.open(atEnd.path())) << cut.refusal;
    ASSERT_TRUE(cut.descriptor);
    EXPECT_EQ(cut.descriptor->createType, "monolithicSparse");
    EXPECT_EQ(cut.diskSectorCount, 73728);

    // Starting at or past the file's end: no descriptor, no sectors.
    for (const std::uint64_t sector : {static_cast<std::uint64_t>(end / 512), std::uint64_t{0x7FFFFFF0}}) {
        SCOPED_TRACE(sector);
        TempDisk outside = TempDisk::copyOf(disk.path());
        outside.writeLe64(28, sector);
        FileReadSeekVmdk reader;
        ASSERT_TRUE(reader.open(outside.path())) << reader.refusal;
        EXPECT_FALSE(reader.descriptor);
        EXPECT_EQ(reader.diskSectorCount, 0);
        EXPECT_EQ(reader.formatName(), "VMDK (bare extent, no descriptor)");
    }
}

// A descriptor that names a parent (parentCID other than ffffffff) but no file for
// it: the image is refused rather than read with zeros where the parent's data is.
TEST_F(VmdkCopy, ADescriptorNamingAParentThatIsNotThereIsRefused) {
    const auto text = disk.read(512, 1024);
    const auto key = std::string(text.begin(), text.end()).find("parentCID=ffffffff");
    ASSERT_NE(key, std::string::npos);
    disk.writeText(512 + static_cast<std::int64_t>(key), "parentCID=1a2b3c4d");
    FileReadSeekVmdk reader(&host);
    EXPECT_FALSE(reader.open(disk.path()));
    EXPECT_EQ(reader.refusal, "The parent image of " + disk.path().filename().string() +
                                  " is missing: its parent was found neither where its descriptor points "
                                  "nor beside it.");
    EXPECT_FALSE(reader.descriptor);
    EXPECT_EQ(reader.diskSectorCount, 0);
    EXPECT_FALSE(reader.seek(0, 0));
    EXPECT_TRUE(host.messages.empty());
}

class StreamCopy : public ::testing::Test {
protected:
    TempDisk disk = TempDisk::copyOf(fixture("mbr-logical-stream.vmdk"));

    // Where the compressed grain holding `sector` starts in the file.
    std::int64_t grainPosition(std::int64_t sector) const {
        const std::uint32_t table = le32At(disk, le32At(disk, 48) * 512 + sector / 65536 * 4);
        return std::int64_t{le32At(disk, table * 512 + sector % 65536 / 128 * 4)} * 512;
    }
};

TEST_F(StreamCopy, DamagedCompressedGrainsReadAsZerosAndFailAlone) {
    const std::int64_t boot = grainPosition(4096);
    ASSERT_GT(boot, 0);
    const auto marker = disk.read(boot, 12);
    ASSERT_EQ(marker[0] | (marker[1] << 8) | (marker[2] << 16), 4096) << "the grain marker names its sector";
    disk.write(boot + 12, std::vector<std::uint8_t>(16, 0xFF));
    const std::int64_t second = grainPosition(0);
    disk.writeLe32(second + 8, 0x7FFFFFFF);  // compressed length far beyond a grain
    FileReadSeekVmdk reader;
    ASSERT_TRUE(reader.open(disk.path()));
    for (const std::int64_t sector : {std::int64_t{4096}, std::int64_t{0}}) {
        bool ok = true;
        EXPECT_TRUE(allZero(readAt(reader, sector * 512, 512, &ok)));
        EXPECT_FALSE(ok) << sector;
    }
    bool ok = false;
    EXPECT_EQ(readAt(reader, 38912 * 512, 4096, &ok), rawBytes(38912 * 512, 4096));
    EXPECT_TRUE(ok) << "other grains still inflate";
}

// Byte 77 of the header names how the grains are compressed; deflate (1) is the only
// method read, so a header that names another is refused with it.
TEST_F(StreamCopy, GrainsCompressedByAnotherMethodAreRefusedWithIt) {
    ASSERT_NE(le32At(disk, 8) & 0x10000, 0u) << "the compressed-grains flag";
    ASSERT_EQ(disk.read(77, 2), (std::vector<std::uint8_t>{1, 0}));
    for (const std::uint16_t method : {0, 2, 0xFFFF}) {
        SCOPED_TRACE(method);
        TempDisk copy = TempDisk::copyOf(disk.path());
        copy.writeLe16(77, method);
        FileReadSeekVmdk reader;
        EXPECT_FALSE(reader.open(copy.path()));
        EXPECT_NE(reader.refusal.find("its grains are compressed by an unknown method (" + std::to_string(method) + ")"),
                  std::string::npos)
            << reader.refusal;
        EXPECT_EQ(reader.diskSectorCount, 0);
        EXPECT_FALSE(reader.descriptor);
    }
}

// VirtualBox and VMware streams name the directory only in the footer at the end.
TEST_F(StreamCopy, DirectoryGivenInTheFooterOnly) {
    const auto header = disk.read(0, 512);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(disk.path()));
    disk.write(size, std::vector<std::uint8_t>(512, 0));
    disk.write(size + 512, header);
    disk.write(size + 1024, std::vector<std::uint8_t>(512, 0));
    disk.writeLe64(48, ~0ull);
    disk.writeLe64(56, ~0ull);
    FileReadSeekVmdk reader;
    ASSERT_TRUE(reader.open(disk.path())) << reader.refusal;
    test::expectSameDiskAs(reader, test::qemuRawDisk("mbr-logical.vmdk"));

    disk.resize(size);  // the footer gone
    FileReadSeekVmdk cut;
    EXPECT_FALSE(cut.open(disk.path()));
    EXPECT_NE(cut.refusal.find("footer"), std::string::npos) << cut.refusal;
}

class DescriptorFolder : public ::testing::Test {
protected:
    test::TempFolder scratch;
    std::filesystem::path folder = scratch.path;
};

// Two flat files and a zero extent laid end to end, as twoGbMaxExtentFlat names them.
TEST_F(DescriptorFolder, FlatAndZeroExtentsAreLaidEndToEnd) {
    const auto raw = test::readWholeFile(test::qemuRawDisk("mbr-logical.vmdk"));
    const std::size_t half = 40000 * 512;
    std::ofstream(folder / "part 1.img", std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), half);
    // The second file keeps 3 sectors of something else in front of its extent.
    std::ofstream second(folder / "part2.img", std::ios::binary);
    second << std::string(3 * 512, 'x');
    second.write(reinterpret_cast<const char*>(raw.data() + half), static_cast<std::streamsize>(raw.size() - half));
    second.close();
    writeFile(folder / "disk.vmdk",
              descriptorWith("RW 40000 FLAT \"part 1.img\" 0\nRW 33728 FLAT \"part2.img\" 3\nRW 2048 ZERO"));

    // Opened from elsewhere: the extents are found beside the descriptor.
    FileReadSeekVmdk reader;
    ASSERT_TRUE(reader.open(folder / "disk.vmdk")) << reader.refusal;
    EXPECT_EQ(reader.diskSectorCount, 73728 + 2048);
    EXPECT_EQ(readAt(reader, 0, static_cast<std::uint32_t>(raw.size())), raw);
    bool ok = false;
    EXPECT_TRUE(allZero(readAt(reader, 73728 * 512, 2048 * 512, &ok)));
    EXPECT_TRUE(ok);
    EXPECT_EQ(reader.unstoredSectorsAt(73728), 2048);
    EXPECT_FALSE(reader.seek((73728 + 2048) * 512, 0));

    // A flat file shorter than its extent: the missing sectors fail.
    std::filesystem::resize_file(folder / "part2.img", 3 * 512 + 1000 * 512);
    FileReadSeekVmdk shortened;
    ASSERT_TRUE(shortened.open(folder / "disk.vmdk"));
    readAt(shortened, (40000 + 999) * 512, 512, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(allZero(readAt(shortened, (40000 + 1000) * 512, 512, &ok)));
    EXPECT_FALSE(ok);
}

TEST_F(DescriptorFolder, ExtentFilesThatCannotBeOpenedOrLeaveTheFolderAreRefused) {
    std::filesystem::create_directories(folder / "sub");
    for (const auto& place : {folder / "flat.img", folder / "sub" / "flat.img"})
        std::filesystem::copy_file(fixture("mbr-logical-flat-flat.vmdk"), place);
    const std::pair<std::string, std::string> cases[] = {
        {"RW 73728 FLAT \"gone.img\" 0", "gone.img cannot be opened"},
        {"RW 73728 FLAT \"../flat.img\" 0", "does not lie in the descriptor's folder"},
        {"RW 73728 FLAT \"" + (folder / "flat.img").string() + "\" 0", "does not lie in the descriptor's folder"},
        {"RW 73728 SPARSE \"flat.img\"", "has no sparse-extent header"},
        {"RW 73728 VMFSRDM \"flat.img\"", "extent type VMFSRDM is not read"},
    };
    for (const auto& [line, reason] : cases) {
        SCOPED_TRACE(line);
        writeFile(folder / "sub" / "disk.vmdk", descriptorWith(line));
        FileReadSeekVmdk reader;
        EXPECT_FALSE(reader.open(folder / "sub" / "disk.vmdk"));
        EXPECT_NE(reader.refusal.find(reason), std::string::npos) << reader.refusal;
    }
    // The split image without its second extent file.
    for (const char* name : {"mbr-logical-split.vmdk", "mbr-logical-split-s001.vmdk"})
        std::filesystem::copy_file(fixture(name), folder / name);
    FileReadSeekVmdk split;
    EXPECT_FALSE(split.open(folder / "mbr-logical-split.vmdk"));
    EXPECT_NE(split.refusal.find("mbr-logical-split-s002.vmdk cannot be opened"), std::string::npos) << split.refusal;
}

// The snapshot chain mbr-logical.vmdk <- snap-middle.vmdk <- snap-child.vmdk, made by
// qemu-img and written into by qemu-io: each level reads as qemu-img reads it.
TEST(FileReadSeekVmdkChain, EveryLevelReadsTheDiskQemuReadsThroughIt) {
    test::RecordingHost host;
    for (const std::string name : {"snap-middle", "snap-child"}) {
        FileReadSeekVmdk reader(&host);
        test::expectSameDiskAsQemu(reader, name + ".vmdk");
        EXPECT_EQ(test::diskSha256(reader), test::expectedDiskSha256(name));
        EXPECT_NE(test::diskSha256(reader), test::expectedDiskSha256("mbr-logical"));
    }
    FileReadSeekVmdk child(&host);
    ASSERT_TRUE(child.open(fixture("snap-child.vmdk")));
    EXPECT_EQ(child.descriptor->parentFileNameHint, "snap-middle.vmdk");
    EXPECT_EQ(child.parentPath, fixture("snap-middle.vmdk"));
    const auto* middle = dynamic_cast<const FileReadSeekVmdk*>(child.parent.get());
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->parentPath, fixture("mbr-logical.vmdk"));
    EXPECT_FALSE(dynamic_cast<const FileReadSeekVmdk&>(*middle->parent).parent);

    // The child's own write, the middle's under it, and the base's boot sector.
    bool ok = false;
    EXPECT_EQ(readAt(child, 53248, 4096, &ok), std::vector<std::uint8_t>(4096, 0x5b));
    EXPECT_TRUE(ok);
    EXPECT_EQ(readAt(child, 14675968, 131072, &ok), std::vector<std::uint8_t>(131072, 0x4a));
    EXPECT_TRUE(ok);
    EXPECT_EQ(readAt(child, 2048 * 512, 512), rawBytes(2048 * 512, 512));

    // Grains that no level stores are reported unstored through the chain, and only
    // those: the ones the base or a snapshot stores are not.
    FileReadSeekVmdk base(&host);
    ASSERT_TRUE(base.open(fixture("mbr-logical.vmdk")));
    int unstored = 0;
    for (std::int64_t sector = 0; sector < 73728; sector += 128) {
        if (child.unstoredSectorsAt(sector) == 0) continue;
        ++unstored;
        EXPECT_GE(base.unstoredSectorsAt(sector), 128) << sector;
    }
    for (const std::int64_t sector : {104, 28664, 32768, 70000})
        EXPECT_EQ(child.unstoredSectorsAt(sector), 0) << sector;
    EXPECT_GT(unstored, 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST(FileReadSeekVmdkChain, OpenImageTakesTheSnapshot) {
    test::RecordingHost host;
    const auto reader = openImage(fixture("snap-child.vmdk"), host);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->formatName(), "VMDK (monolithicSparse)");
    EXPECT_EQ(test::diskSha256(*reader), test::expectedDiskSha256("snap-child"));
    EXPECT_TRUE(host.messages.empty());
}

class SnapshotFolder : public DescriptorFolder {
protected:
    void copy(std::initializer_list<const char*> names, const std::filesystem::path& sub = {}) {
        std::filesystem::create_directories(folder / sub);
        for (const char* name : names) {
            std::filesystem::copy_file(fixture(name), folder / sub / name);
            std::filesystem::permissions(folder / sub / name, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
    }
    // A descriptor file `name` over the sparse extent `extent` (in the folder), whose
    // own CID is `cid` and whose parent is `parent` with CID `parentCid`.
    void writeSnapshot(const std::string& name, const std::string& cid, const std::string& parent,
                       const std::string& parentCid, const std::string& extent) {
        writeFile(folder / name, "# Disk DescriptorFile\nversion=1\nCID=" + cid + "\nparentCID=" + parentCid +
                                     "\ncreateType=\"monolithicSparse\"\nparentFileNameHint=\"" + parent +
                                     "\"\n\nRW 73728 SPARSE \"" + extent + "\"\n");
    }
    // A sparse extent of the disk's size that holds no grain: snap-child.vmdk with
    // both grain directories emptied.
    void writeEmptyExtent(const std::string& name) {
        copy({"snap-child.vmdk"});
        std::filesystem::rename(folder / "snap-child.vmdk", folder / name);
        std::fstream file(folder / name, std::ios::in | std::ios::out | std::ios::binary);
        for (const std::int64_t field : {48, 56}) {
            std::array<std::uint8_t, 8> sector{};
            file.seekg(field);
            file.read(reinterpret_cast<char*>(sector.data()), 8);
            std::int64_t directory = 0;
            for (int i = 7; i >= 0; --i) directory = directory << 8 | sector[static_cast<std::size_t>(i)];
            file.seekp(directory * 512);
            file.write(std::string(8, '\0').data(), 8);  // two tables: 73,728 sectors
        }
        ASSERT_TRUE(file.good());
    }
    std::string cidOf(const std::filesystem::path& path) {
        const auto descriptor = vmdkDescriptorOf(path);
        return descriptor ? descriptor->cid : "";
    }
};

TEST_F(SnapshotFolder, AMissingParentIsNamedAndTheSnapshotRefused) {
    copy({"snap-child.vmdk"});
    FileReadSeekVmdk reader;
    EXPECT_FALSE(reader.open(folder / "snap-child.vmdk"));
    EXPECT_EQ(reader.refusal, "The parent image of snap-child.vmdk is missing: snap-middle.vmdk was found neither "
                              "where its descriptor points nor beside it.");
    EXPECT_EQ(reader.diskSectorCount, 0);
    EXPECT_FALSE(reader.parent);
    EXPECT_FALSE(reader.seek(0, 0));

    // One level further up: the middle image tells about its own parent, once.
    copy({"snap-middle.vmdk"});
    test::RecordingHost host;
    EXPECT_FALSE(openImage(folder / "snap-child.vmdk", host));
    EXPECT_EQ(host.messages, std::vector<std::string>{"The parent image of snap-middle.vmdk is missing: "
                                                      "mbr-logical.vmdk was found neither where its descriptor "
                                                      "points nor beside it."});
}

// A parent whose CID is not the one the snapshot recorded is another disk (or one
// written since): reading through it would mix two disks.
TEST_F(SnapshotFolder, AParentWithAnotherCidIsRefused) {
    copy({"snap-child.vmdk", "snap-middle.vmdk", "mbr-logical.vmdk"});
    const auto bytes = test::readWholeFile(folder / "snap-middle.vmdk");
    const std::string text(bytes.begin(), bytes.begin() + 4096);
    const auto at = text.find("\nCID=");
    ASSERT_NE(at, std::string::npos);
    const std::string other(1, text[at + 5] == '0' ? '1' : '0');
    {
        std::fstream file(folder / "snap-middle.vmdk", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(at + 5));
        file << other;
    }
    FileReadSeekVmdk reader;
    EXPECT_FALSE(reader.open(folder / "snap-child.vmdk"));
    EXPECT_EQ(reader.refusal, "The parent image of snap-child.vmdk is missing: " +
                                  (folder / "snap-middle.vmdk").string() +
                                  " is there, but its CID is not the one snap-child.vmdk was made from.");
    FileReadSeekVmdk middle;
    EXPECT_TRUE(middle.open(folder / "snap-middle.vmdk")) << middle.refusal;
}

// The hint relative to the snapshot's folder is tried first, then the hint as an
// absolute path, then its file name beside the snapshot.
TEST_F(SnapshotFolder, TheHintIsTriedRelativeThenAbsoluteThenByName) {
    VmdkDescriptor descriptor;
    descriptor.parentFileNameHint = "..\\base\\disk.vmdk";
    EXPECT_EQ(vmdkParentCandidates("/a/b/child.vmdk", descriptor),
              (std::vector<std::filesystem::path>{"/a/base/disk.vmdk", "/a/b/disk.vmdk"}));
    descriptor.parentFileNameHint = "/vms/base/disk.vmdk";
    EXPECT_EQ(vmdkParentCandidates("/a/b/child.vmdk", descriptor),
              (std::vector<std::filesystem::path>{"/vms/base/disk.vmdk", "/a/b/disk.vmdk"}));
    descriptor.parentFileNameHint.clear();
    EXPECT_TRUE(vmdkParentCandidates("/a/b/child.vmdk", descriptor).empty());

    // The parent in a folder of its own, named by an absolute path; a stranger of the
    // same name beside the snapshot is passed over.
    copy({"snap-child.vmdk"}, "top");
    copy({"snap-middle.vmdk", "mbr-logical.vmdk"}, "under");
    copy({"mbr-logical.vmdk"}, "top");
    std::filesystem::rename(folder / "top" / "mbr-logical.vmdk", folder / "top" / "snap-middle.vmdk");
    const std::string middleCid = cidOf(fixture("snap-middle.vmdk"));
    writeSnapshot("top/snapshot.vmdk", "abcdef01", (folder / "under" / "snap-middle.vmdk").string(), middleCid,
                  "snap-child.vmdk");
    FileReadSeekVmdk reader;
    ASSERT_TRUE(reader.open(folder / "top" / "snapshot.vmdk")) << reader.refusal;
    EXPECT_EQ(reader.parentPath, folder / "under" / "snap-middle.vmdk");
    EXPECT_EQ(test::diskSha256(reader), test::expectedDiskSha256("snap-child"));

    // Named "../under/snap-middle.vmdk": found relative to the snapshot's folder.
    writeSnapshot("top/snapshot.vmdk", "abcdef01", "../under/snap-middle.vmdk", middleCid, "snap-child.vmdk");
    FileReadSeekVmdk relative;
    ASSERT_TRUE(relative.open(folder / "top" / "snapshot.vmdk")) << relative.refusal;
    EXPECT_EQ(relative.parentPath, folder / "under" / "snap-middle.vmdk");

    // Named by a path that does not exist here: its file name beside the snapshot,
    // where only the stranger is.
    writeSnapshot("top/snapshot.vmdk", "abcdef01", "C:\\VMs\\snap-middle.vmdk", middleCid, "snap-child.vmdk");
    FileReadSeekVmdk stranger;
    EXPECT_FALSE(stranger.open(folder / "top" / "snapshot.vmdk"));
    EXPECT_NE(stranger.refusal.find((folder / "top" / "snap-middle.vmdk").string() + " is there, but its CID"),
              std::string::npos)
        << stranger.refusal;
}

TEST_F(SnapshotFolder, AChainThatLoopsBackIsRefused) {
    writeEmptyExtent("empty.vmdk");
    writeSnapshot("a.vmdk", "aaaa", "b.vmdk", "bbbb", "empty.vmdk");
    writeSnapshot("b.vmdk", "bbbb", "a.vmdk", "aaaa", "empty.vmdk");
    FileReadSeekVmdk reader;
    EXPECT_FALSE(reader.open(folder / "a.vmdk"));
    EXPECT_EQ(reader.refusal, "The parent chain of b.vmdk loops back to " + (folder / "a.vmdk").string() + ".");

    writeSnapshot("self.vmdk", "5e1f", "self.vmdk", "5e1f", "empty.vmdk");
    FileReadSeekVmdk self;
    EXPECT_FALSE(self.open(folder / "self.vmdk"));
    EXPECT_NE(self.refusal.find("loops back"), std::string::npos) << self.refusal;
}

// Snapshots that store nothing, stacked over mbr-logical.vmdk: 64 of them read as
// the base disk; a 65th on top is refused with one message naming the image opened.
TEST_F(SnapshotFolder, AChainDeeperThanTheLimitIsRefused) {
    copy({"mbr-logical.vmdk"});
    writeEmptyExtent("empty.vmdk");
    const auto layer = [](int level) {
        std::string name = "layer-00.vmdk";
        name[6] = static_cast<char>('0' + level / 10);
        name[7] = static_cast<char>('0' + level % 10);
        return name;
    };
    writeSnapshot(layer(65), "65", "mbr-logical.vmdk", cidOf(folder / "mbr-logical.vmdk"), "empty.vmdk");
    for (int level = 64; level >= 1; --level)
        writeSnapshot(layer(level), std::to_string(level), layer(level + 1), std::to_string(level + 1), "empty.vmdk");

    FileReadSeekVmdk deepest;
    ASSERT_TRUE(deepest.open(folder / layer(2))) << deepest.refusal;
    EXPECT_EQ(test::diskSha256(deepest), test::expectedDiskSha256("mbr-logical"));

    FileReadSeekVmdk reader;
    EXPECT_FALSE(reader.open(folder / layer(1)));
    EXPECT_EQ(reader.refusal, "The parent chain of layer-01.vmdk is deeper than 64 images.");
    EXPECT_EQ(reader.diskSectorCount, 0);
    EXPECT_FALSE(reader.parent);
}

// A grain table entry of 1 is a grain of zeros: the parent does not show through it.
TEST_F(SnapshotFolder, AZeroGrainHidesTheParent) {
    copy({"snap-child.vmdk", "snap-middle.vmdk", "mbr-logical.vmdk"});
    // The grain of sector 2048 (the first volume's boot sector) is the base's alone.
    const auto bytes = test::readWholeFile(folder / "snap-child.vmdk");
    const auto le32 = [&bytes](std::size_t at) {
        return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
    };
    // The entry in the tables of both grain directories.
    std::vector<std::size_t> entries;
    for (const std::size_t directory : {48, 56})
        entries.push_back(std::size_t{le32(std::size_t{le32(directory)} * 512)} * 512 + 16 * 4);
    for (const std::size_t entry : entries) ASSERT_EQ(le32(entry), 0u);
    FileReadSeekVmdk before;
    ASSERT_TRUE(before.open(folder / "snap-child.vmdk"));
    EXPECT_EQ(readAt(before, 2048 * 512, 512), rawBytes(2048 * 512, 512));
    ASSERT_FALSE(allZero(rawBytes(2048 * 512, 512)));

    std::fstream file(folder / "snap-child.vmdk", std::ios::in | std::ios::out | std::ios::binary);
    for (const std::size_t entry : entries) {
        file.seekp(static_cast<std::streamoff>(entry));
        file.put(1);
    }
    file.close();
    FileReadSeekVmdk reader;
    ASSERT_TRUE(reader.open(folder / "snap-child.vmdk"));
    bool ok = false;
    EXPECT_TRUE(allZero(readAt(reader, 2048 * 512, 128 * 512, &ok)));
    EXPECT_TRUE(ok);
    EXPECT_EQ(reader.unstoredSectorsAt(2048), 0);
    EXPECT_EQ(readAt(reader, 2176 * 512, 512), rawBytes(2176 * 512, 512));
}

}  // namespace
}  // namespace quillon
