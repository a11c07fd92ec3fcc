// Exporting the virtual disk: names, sizes, stops, holes, and the same bytes as qemu-img.
#include "app/DiskExport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "disk/FileReadSeekRaw.h"
#include "disk/openImage.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder, and folder copies its path so that the names can be built
// from it.
class DiskExportTest : public ::testing::Test {
protected:
    test::TempFolder scratch;
    fs::path folder = scratch.path;
};

TEST_F(DiskExportTest, OutputNamesAreNumberedWhileTaken) {
    // The default name is the image's file name followed by .img. While that name is taken, by a
    // file or a folder, a counter is prefixed, giving 1disk.vhd.img and then 2disk.vhd.img.
    EXPECT_EQ(exportOutputPath("/images/disk.vhd", folder), folder / "disk.vhd.img");
    std::ofstream(folder / "disk.vhd.img") << "x";
    EXPECT_EQ(exportOutputPath("/images/disk.vhd", folder), folder / "1disk.vhd.img");
    fs::create_directory(folder / "1disk.vhd.img");
    EXPECT_EQ(exportOutputPath("/images/disk.vhd", folder), folder / "2disk.vhd.img");
    // A path with no separator gets the fixed recovery name. A backslash path yields the same base
    // name, so it lands on the free 2disk.vhd.img as well.
    EXPECT_EQ(exportOutputPath("disk.vhd", folder), folder / "Recovered_diskimg.img") << "a path that names no folder";
    EXPECT_EQ(exportOutputPath("C:\\images\\disk.vhd", folder), folder / "2disk.vhd.img") << "either separator";
}

TEST_F(DiskExportTest, ATypedPathIsUsedAsTypedButNeverReplacesAFile) {
    // A typed file name is kept as typed until that file exists; after that it gets the numeric
    // prefix, as in 1copy.raw.
    EXPECT_EQ(typedExportPath("/images/disk.vhd", folder / "copy.raw"), folder / "copy.raw");
    std::ofstream(folder / "copy.raw") << "x";
    EXPECT_EQ(typedExportPath("/images/disk.vhd", folder / "copy.raw"), folder / "1copy.raw");
    EXPECT_EQ(typedExportPath("/images/disk.vhd", folder), folder / "disk.vhd.img") << "a folder gets the image's name";
}

TEST_F(DiskExportTest, TwelveMebibytesInThreeChunksWithTheirTexts) {
    // The sparse 12 MiB disk has data only at 1 MiB and in its last byte, and the export must copy
    // it byte for byte.
    test::TempDisk disk = test::TempDisk::sparse(12 << 20);
    disk.write((12 << 20) - 1, std::vector<std::uint8_t>{0x5A});
    disk.write(1 << 20, std::vector<std::uint8_t>(100, 0x11));
    FileReadSeekRaw reader;
    ASSERT_TRUE(reader.open(disk.path()));
    test::RecordingHost host;
    WorkerControl stop;
    DiskExport exporter(reader, host, stop);
    const fs::path output = folder / "out.img";
    EXPECT_EQ(exporter.run(output), DiskExport::Result::Completed);
    EXPECT_EQ(fs::file_size(output), 12582912u);
    EXPECT_EQ(test::readWholeFile(output), test::readWholeFile(disk.path()));
    // The export advances in 5 MiB chunks of 5, 10 and then 12 MB, with gigabytes printed as
    // megabytes divided by 1024, for example 5/1024 = 0.004883.
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"5 MB of 12 MB or 0.004883 GB of 0.011719 GB Saved",
                                                       "10 MB of 12 MB or 0.009766 GB of 0.011719 GB Saved",
                                                       "12 MB of 12 MB or 0.011719 GB of 0.011719 GB Saved",
                                                       "Image Saved,Choose any one of the mode and click next."}));
    // 24576 is 12 MiB in 512-byte sectors, and the positions 0 and 20480 mark each 10 MiB (20480
    // sectors) of progress.
    EXPECT_EQ(host.ranges, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 24576}}));
    EXPECT_EQ(host.positions, (std::vector<std::int64_t>{0, 20480})) << "every 10 MiB";
    struct stat info {};
    ASSERT_EQ(::stat(output.c_str(), &info), 0);
    // st_blocks counts 512-byte units, so a total under 1 MiB shows that only the written pieces
    // were allocated on disk.
    EXPECT_LT(info.st_blocks * 512, 1 << 20) << "never-written stretches stay holes";
}

TEST_F(DiskExportTest, StopAfterTheFirstChunkLeavesFiveMebibytes) {
    test::TempDisk disk = test::TempDisk::sparse(12 << 20);
    FileReadSeekRaw reader;
    ASSERT_TRUE(reader.open(disk.path()));
    test::RecordingHost host;
    WorkerControl stop;
    // Even with a stop already requested, the first 5 MiB chunk is written before Stopped is
    // returned, and the run clears the stop request afterwards.
    stop.requestStop();
    DiskExport exporter(reader, host, stop);
    EXPECT_EQ(exporter.run(folder / "out.img"), DiskExport::Result::Stopped);
    EXPECT_EQ(fs::file_size(folder / "out.img"), 5u << 20);
    EXPECT_EQ(host.statuses.back(), "Image Saved,Choose any one of the mode and click next.");
    EXPECT_FALSE(stop.stopRequested());
}

TEST_F(DiskExportTest, ADynamicVhdExportsAsQemuImgConvertsIt) {
    const auto raw = test::qemuRawDisk("mbr-logical.vhd");
    // qemuRawDisk supplies qemu-img's raw conversion of the image, and the test cannot go on when
    // that conversion is empty.
    ASSERT_FALSE(raw.empty());
    test::RecordingHost host;
    const auto reader = openImage(test::fixture("mbr-logical.vhd"), host);
    ASSERT_TRUE(reader);
    WorkerControl stop;
    EXPECT_EQ(DiskExport(*reader, host, stop).run(folder / "out.img"), DiskExport::Result::Completed);
    EXPECT_EQ(test::readWholeFile(folder / "out.img"), test::readWholeFile(raw));
}

TEST_F(DiskExportTest, FailuresAreTold) {
    test::TempDisk disk = test::TempDisk::copyOf(test::fixture("mbr-basic.vhd"));
    // The cut image still opens, but reading its data fails, so the export reports Failed with the
    // error status.
    disk.resize(2000);  // the blocks are gone
    test::RecordingHost host;
    const auto reader = openImage(disk.path(), host);
    ASSERT_TRUE(reader);
    WorkerControl stop;
    EXPECT_EQ(DiskExport(*reader, host, stop).run(folder / "out.img"), DiskExport::Result::Failed);
    EXPECT_EQ(host.statuses.back(), "Exit with error number 5");
    // The same reader is used again with an output folder that does not exist, and creating the
    // file fails with a message instead of a status.
    EXPECT_EQ(DiskExport(*reader, host, stop).run(folder / "missing" / "out.img"), DiskExport::Result::Failed);
    EXPECT_EQ(host.messages.back(), "File cannot be Created");
}

}  // namespace
}  // namespace quillon
