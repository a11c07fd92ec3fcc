// Choosing the reader from the file's content, the raw reader, and the refusals.
#include "disk/openImage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/DiskCompare.h"
#include "support/FixtureImage.h"
#include "support/OpenFiles.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

using test::fixture;
using test::RecordingHost;
using test::TempDisk;

TEST(openImage, ChoosesTheReaderByContentNotByName) {
    RecordingHost host;
    EXPECT_EQ(openImage(fixture("mbr-basic.vhd"), host)->formatName(), "VHD (dynamic)");
    EXPECT_EQ(openImage(fixture("mbr-basic-fixed.vhd"), host)->formatName(), "VHD (fixed)");
    EXPECT_EQ(openImage(fixture("mbr-gap.img"), host)->formatName(), "raw");

    // The dynamic VHD is copied under a ".img" name and must still open as "VHD (dynamic)": the
    // suffix plays no part in choosing the reader, and choosing raises no message.
    TempDisk renamed = TempDisk::copyOf(fixture("mbr-basic.vhd"), ".img");
    const auto reader = openImage(renamed.path(), host);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->formatName(), "VHD (dynamic)");
    EXPECT_TRUE(host.messages.empty());
}

TEST(openImage, RecognisesEveryContainerOfOneDisk) {
    // Each fixture holds the same disk in another container, paired with the name formatName must
    // give; the flat VMDK's data extent is expected to open as "raw", and the split extent "-s001"
    // opened by itself as a bare extent without a descriptor.
    const std::pair<const char*, const char*> images[] = {
        {"mbr-logical.vdi", "VDI (dynamic)"},
        {"mbr-logical.vmdk", "VMDK (monolithicSparse)"},
        {"mbr-logical-stream.vmdk", "VMDK (streamOptimized)"},
        {"mbr-logical-flat.vmdk", "VMDK (monolithicFlat)"},
        {"mbr-logical-flat-flat.vmdk", "raw"},
        {"mbr-logical-splitflat.vmdk", "VMDK (twoGbMaxExtentFlat)"},
        {"mbr-logical-split.vmdk", "VMDK (twoGbMaxExtentSparse)"},
        {"mbr-logical-split-s001.vmdk", "VMDK (bare extent, no descriptor)"},
        {"chain-child.vhd", "VHD (differencing)"},
    };
    for (const auto& [name, format] : images) {
        // A fresh host for each image keeps one image's messages from being counted against the
        // next.
        RecordingHost host;
        const auto reader = openImage(fixture(name), host);
        ASSERT_TRUE(reader) << name;
        EXPECT_EQ(reader->formatName(), format);
        EXPECT_TRUE(host.messages.empty());
    }
}

// Every layout of the newer formats holds one of the fixture disks: each reads as
// that disk's raw copy (qemu-img's conversion, the raw fixture itself, or, where no
// tool reads the layout, the recorded hash of the disk written into it), in 512-byte
// sectors, through the parents it names.
TEST(openImage, EveryLayoutReadsAsTheDiskItHolds) {
    struct Layout {
        const char* image;
        const char* format;
        // A fixture whose raw disk it is (".img" as it is, others through qemu-img), or
        // "#" and the name of a recorded hash.
        std::string disk;
        // The fixtures the chain must name, nearest parent first; parentChain is compared with
        // their fixture paths in this order, and an empty list means the image stands alone.
        std::vector<const char*> parents;
    };
    const Layout layouts[] = {
        {"mbr-logical.vhdx", "VHDX (dynamic)", "mbr-logical.vhd", {}},
        {"mbr-gap-fixed.vhdx", "VHDX (fixed)", "mbr-gap.img", {}},
        {"vhdx-middle.vhdx", "VHDX (differencing)", "#chain-middle", {"mbr-logical.vhdx"}},
        {"vhdx-child.vhdx", "VHDX (differencing)", "#chain-child", {"vhdx-middle.vhdx", "mbr-logical.vhdx"}},
        {"mbr-logical.qcow2", "QCOW2 (version 3)", "mbr-logical.vhd", {}},
        {"mbr-logical-v2.qcow2", "QCOW2 (version 2)", "mbr-logical.vhd", {}},
        {"mbr-logical-zlib.qcow2", "QCOW2 (version 3)", "mbr-logical.vhd", {}},
        {"mbr-logical-zstd.qcow2", "QCOW2 (version 3)", "mbr-logical.vhd", {}},
        {"qcow-middle.qcow2", "QCOW2 (version 3)", "#chain-middle", {"mbr-logical.qcow2"}},
        {"qcow-child.qcow2", "QCOW2 (version 3)", "qcow-child.qcow2", {"qcow-middle.qcow2", "mbr-logical.qcow2"}},
        {"qcow-over-raw.qcow2", "QCOW2 (version 3)", "qcow-over-raw.qcow2", {"mbr-gap.img"}},
        {"mbr-gap.E01", "E01 (EnCase 6)", "mbr-gap.img", {}},
        {"mbr-logical.E01", "E01 (EnCase 6)", "mbr-logical.vhd", {}},
        {"mbr-gap.001", "raw (split in 3 pieces)", "mbr-gap.img", {}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.image);
        RecordingHost host;
        const auto reader = openImage(fixture(layout.image), host);
        ASSERT_TRUE(reader) << (host.messages.empty() ? "" : host.messages[0]);
        EXPECT_EQ(reader->formatName(), layout.format);
        EXPECT_EQ(reader->logicalSectorSize(), 512);
        std::vector<std::filesystem::path> parents;
        for (const char* parent : layout.parents) parents.push_back(fixture(parent));
        EXPECT_EQ(reader->parentChain(), parents);
        // A leading "#" names a recorded hash, so the whole disk's SHA-256 is compared instead of
        // a raw copy.
        if (layout.disk.starts_with("#")) {
            EXPECT_EQ(test::diskSha256(*reader), test::expectedDiskSha256(layout.disk.substr(1)));
        } else {
            // A ".img" fixture is used as it is; any other is converted through qemu-img, and an
            // empty path means that conversion could not be made, which stops this layout.
            const auto raw = layout.disk.ends_with(".img") ? fixture(layout.disk) : test::qemuRawDisk(layout.disk);
            ASSERT_FALSE(raw.empty()) << "qemu-img is needed";
            test::expectSameDiskAs(*reader, raw);
        }
        // Every file the reader keeps open in the fixture folder, the image and any parent, must
        // be open read-only.
        for (const test::OpenFile& file : test::filesOpenIn(fixture(layout.image).parent_path()))
            EXPECT_TRUE(file.readOnly) << file.path;
        EXPECT_TRUE(host.messages.empty());
    }
}

// The VDI and VMDK readers refuse without a word of their own; openImage says why.
TEST(openImage, SilentRefusalsAreToldOnce) {
    TempDisk vdi = TempDisk::copyOf(fixture("mbr-logical.vdi"));
    // Zeroing the little-endian word at offset 376 of the VDI copy makes the VDI reader refuse;
    // the split VMDK copy is refused because its extents are left behind in the fixture folder.
    vdi.writeLe32(376, 0);  // block size
    TempDisk vmdk = TempDisk::copyOf(fixture("mbr-logical-split.vmdk"));  // its extents are not beside the copy
    for (const TempDisk* disk : {&vdi, &vmdk}) {
        RecordingHost host;
        EXPECT_FALSE(openImage(disk->path(), host));
        ASSERT_EQ(host.messages.size(), 1u);
        // rfind from position 0 checks that the one message starts with the image's path, which
        // openImage puts in front for readers that refuse without a word.
        EXPECT_EQ(host.messages[0].rfind(disk->path().string(), 0), 0u) << host.messages[0];
    }
}

// Bytes of headers, maps, tables and descriptors overwritten at random: each image
// opens or is refused with one message, and reads give data, zeros or failure, never
// a crash, a hang or a read outside a buffer (the sanitizer build checks the last).
TEST(openImage, RandomDamageToTheHeadNeverCrashes) {
    const char* images[] = {"mbr-logical.vdi", "mbr-logical.vmdk", "mbr-logical-stream.vmdk", "mbr-logical-flat.vmdk",
                            "chain-middle.vhd", "mbr-logical-zlib.qcow2", "qcow-child.qcow2", "mbr-logical.E01"};
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        // One linear congruential step, taken modulo 2^32 by the wrap of the unsigned type; the
        // shift drops the low 8 bits, so each draw is a 24-bit value.
        seed = seed * 1664525 + 1013904223;
        return seed >> 8;
    };
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (const char* name : images) {
        SCOPED_TRACE(name);
        // The chain's parent and the flat extent must sit beside the damaged copy.
        const test::TempFolder scratch;
        const auto& folder = scratch.path;
        // Images that name a parent or a flat extent look for it beside themselves, so these
        // fixtures are put in the folder that will hold the damaged copy.
        for (const char* beside : {"mbr-logical.vhd", "mbr-logical-flat-flat.vmdk", "qcow-middle.qcow2", "mbr-logical.qcow2"})
            std::filesystem::copy_file(fixture(beside), folder / beside, std::filesystem::copy_options::overwrite_existing);
        const auto size = std::filesystem::file_size(fixture(name));
        // Damage lands only in the first 4096 bytes, or in the whole file when it is smaller.
        const std::uint32_t head = static_cast<std::uint32_t>(std::min<std::uintmax_t>(size, 4096));
        int opened = 0;
        for (int round = 0; round < 40; ++round) {
            TempDisk disk = TempDisk::copyOf(fixture(name));
            const auto damaged = folder / name;
            // Round r overwrites 1 + r % 8 single bytes, so the 40 rounds run through 1 to 8 hits
            // five times each.
            for (int hit = 0; hit < 1 + round % 8; ++hit) {
                const std::uint8_t value = static_cast<std::uint8_t>(next());
                disk.write(next() % head, &value, 1);
            }
            // The damaged copy takes the fixture's own name beside those parents, so names the
            // image records still lead to them.
            std::filesystem::copy_file(disk.path(), damaged, std::filesystem::copy_options::overwrite_existing);
            RecordingHost host;
            const auto reader = openImage(damaged, host);
            // A refusal counts only when it comes with exactly one message.
            if (!reader) {
                EXPECT_EQ(host.messages.size(), 1u);
                continue;
            }
            ++opened;
            for (int read = 0; read < 16; ++read) {
                // Sectors are drawn inside the reported disk; when damage leaves a count of zero
                // or less, the first 100 sectors are tried instead. Each read is 1 to 128 sectors,
                // at most 128 x 512 = 65536 bytes, the buffer's size.
                const std::int64_t sector = reader->diskSectorCount > 0 ? next() % reader->diskSectorCount : next() % 100;
                // The results of seek and read go unchecked: only that the calls return matters
                // here.
                reader->seek(sector * 512, 0);
                reader->read(buffer.data(), static_cast<std::uint32_t>((1 + next() % 128) * 512));
            }
        }
        // libewf refuses a segment whose section checksums fail, as most damage there does.
        if (!std::string(name).ends_with(".E01")) {
            // More than 5 of the 40 damaged copies must open, so the test cannot pass by refusing
            // every image.
            EXPECT_GT(opened, 5) << "damage that leaves the image readable is read";
        }
    }
}

TEST(openImage, DynamicAndFixedCopiesShowTheSameDisk) {
    RecordingHost host;
    const auto dynamic = openImage(fixture("mbr-basic.vhd"), host);
    const auto fixed = openImage(fixture("mbr-basic-fixed.vhd"), host);
    ASSERT_TRUE(dynamic && fixed);
    ASSERT_EQ(dynamic->diskSectorCount, fixed->diskSectorCount);
    std::vector<std::uint8_t> a(1 << 20);
    std::vector<std::uint8_t> b(1 << 20);
    // The disk is compared in 1 MiB steps; the last step is cut to what remains, e.g. a 3.5 MiB
    // disk ends with a 512 KiB read.
    for (std::int64_t offset = 0; offset < dynamic->diskSectorCount * 512; offset += a.size()) {
        const auto length = static_cast<std::uint32_t>(std::min<std::int64_t>(a.size(), dynamic->diskSectorCount * 512 - offset));
        ASSERT_TRUE(dynamic->seek(offset, 0) && dynamic->read(a.data(), length));
        ASSERT_TRUE(fixed->seek(offset, 0) && fixed->read(b.data(), length));
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + length, b.begin())) << "at " << offset;
    }
}

TEST(openImage, RawDiskReadsToItsLastSectorAndNoFurther) {
    RecordingHost host;
    const auto path = fixture("mbr-gap.img");
    const auto reader = openImage(path, host);
    ASSERT_TRUE(reader);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    // Integer division drops any tail shorter than a sector from the count, while fileLength keeps
    // the file's full size.
    EXPECT_EQ(reader->diskSectorCount, size / 512);
    EXPECT_EQ(reader->fileLength, size);

    std::vector<std::uint8_t> sector(512);
    EXPECT_TRUE(reader->seek(size - 512, 0));
    EXPECT_TRUE(reader->read(sector.data(), 512));
    EXPECT_EQ(sector, test::fileSectors(path, size / 512 - 1, 1));
    // Seeking to the exact end fails, and the read after that failed seek fails too, so the last
    // sector is the last one readable.
    EXPECT_FALSE(reader->seek(size, 0));
    EXPECT_FALSE(reader->read(sector.data(), 512));

    // volumeBase shifts every seek: offset 0 now reads sector 2048 of the file, and seeking 2048
    // sectors plus 512 bytes back lands at byte -512 of the disk, which fails.
    reader->volumeBase = 2048 * 512;
    EXPECT_TRUE(reader->seek(0, 0));
    EXPECT_TRUE(reader->read(sector.data(), 512));
    EXPECT_EQ(sector, test::fileSectors(path, 2048, 1));
    EXPECT_FALSE(reader->seek(-(2048 * 512) - 512, 0)) << "before the disk's start";
}

TEST(openImage, RefusesWhatCannotBeADiskWithOneClearMessage) {
    TempDisk tiny = TempDisk::sparse(100);
    TempDisk truncated = TempDisk::copyOf(fixture("mbr-basic.vhd"));
    truncated.resize(1000);
    // A path that does not exist, a folder, a 100-byte file, and a dynamic VHD cut to 1000 bytes;
    // each must be refused with exactly one message.
    const std::filesystem::path cases[] = {"/nonexistent/disk.vhd", std::filesystem::temp_directory_path(),
                                           tiny.path(), truncated.path()};
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        RecordingHost host;
        EXPECT_FALSE(openImage(path, host));
        EXPECT_EQ(host.messages.size(), 1u);
    }
}

}  // namespace
}  // namespace quillon
