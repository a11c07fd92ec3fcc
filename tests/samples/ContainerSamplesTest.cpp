// VDI, VMDK and differencing VHD images made by other producers (VirtualBox, VMware-
// style tools, Windows, qemu-img of other years): they open with the sizes their
// makers recorded and read what qemu-img reads. Runs only where the samples folder is.
#include <gtest/gtest.h>

#include "disk/FileReadSeekVHD.h"
#include "disk/FileReadSeekVdi.h"
#include "disk/openImage.h"
#include "support/DiskCompare.h"
#include "support/RecordingHost.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

class ContainerSamples : public ::testing::Test {
protected:
    fs::path samples = QUILLON_SAMPLES_DIR;
    test::TempFolder scratch;
    fs::path folder = scratch.path;
    test::RecordingHost host;

    void SetUp() override {
        if (!fs::exists(samples)) GTEST_SKIP() << "no samples folder";
    }

    // The sample unpacked (or copied) into the scratch folder under `name`.
    fs::path unpack(const std::string& sample, const std::string& name) {
        const fs::path out = folder / name;
        const std::string source = (samples / sample).string();
        const std::string command = sample.ends_with(".gz") ? "zcat '" + source + "' > '" + out.string() + "'"
                                                             : "cp '" + source + "' '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return out;
    }

    void expectSameAsQemu(const fs::path& image, const std::string& format) {
        SCOPED_TRACE(image.filename().string());
        const auto reader = openImage(image, host);
        ASSERT_TRUE(reader);
        const fs::path raw = folder / (image.filename().string() + ".raw");
        ASSERT_EQ(std::system(("qemu-img convert -f " + format + " -O raw '" + image.string() + "' '" + raw.string() + "'")
                                  .c_str()),
                  0);
        test::expectSameDiskAs(*reader, raw);
        fs::remove(raw);
    }
};

TEST_F(ContainerSamples, VdiFromQemuAndVirtualBox) {
    // The known pattern: the first 1 MiB block is a hole, then chunk i holds i mod 256.
    FileReadSeekVdi basic(&host);
    ASSERT_TRUE(basic.open(unpack("vdi/dissect-hypervisor/basic.vdi.gz", "basic.vdi")));
    EXPECT_EQ(basic.diskSectorCount, 10485760 / 512);
    EXPECT_EQ(test::diskSha256(basic), "92d551781f9b62f3c8601ffd375cc7547efb1127e3cd2acc652f50f2d31afb8c");

    // Empty VirtualBox disks have no allocated block, which the reader takes as implausible.
    for (const char* empty : {"vdi/pyVBox/TestHD.vdi", "vdi/pyVBox/TestHD-2009.vdi"}) {
        FileReadSeekVdi reader(&host);
        EXPECT_FALSE(reader.open(samples / empty)) << empty;
        EXPECT_NE(reader.refusal.find("allocated blocks 0"), std::string::npos) << reader.refusal;
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ContainerSamples, SparseAndStreamOptimizedVmdk) {
    if (std::system("command -v qemu-img >/dev/null 2>&1") != 0) GTEST_SKIP() << "no qemu-img";
    expectSameAsQemu(unpack("vmdk/dfvfs/ext2.vmdk.gz", "ext2.vmdk"), "vmdk");
    expectSameAsQemu(unpack("vmdk/dfvfs/image.vmdk.gz", "image.vmdk"), "vmdk");
    expectSameAsQemu(unpack("vmdk/cot/blank.vmdk", "blank.vmdk"), "vmdk");

    // VirtualBox's export names its grain directory in the footer only; 8 GiB, empty.
    const auto ubuntu = openImage(unpack("vmdk/cot/ubuntu.2.0-disk1.vmdk", "ubuntu.vmdk"), host);
    ASSERT_TRUE(ubuntu);
    EXPECT_EQ(ubuntu->formatName(), "VMDK (streamOptimized)");
    EXPECT_EQ(ubuntu->diskSectorCount, 16777216);
    bool ok = false;
    EXPECT_TRUE(test::allZero(test::readAt(*ubuntu, 0, 1 << 20, &ok)));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ContainerSamples, DifferencingVhdWithAndWithoutItsParent) {
    // Hand-built child holding every sector, parent beside it under the recorded name.
    const fs::path parentPath = unpack("vhd/dfvfs/image.vhd.gz", "image.vhd");
    FileReadSeekVHD child(&host);
    ASSERT_TRUE(child.open(unpack("vhd/dfvfs/image-differential.vhd.gz", "image-differential.vhd")));
    EXPECT_EQ(child.parentPath, parentPath);
    FileReadSeekVHD parent(&host);
    ASSERT_TRUE(parent.open(parentPath));
    EXPECT_EQ(child.diskSectorCount, 204);
    EXPECT_EQ(test::diskSha256(child), test::diskSha256(parent));
    EXPECT_TRUE(host.messages.empty());

    // Windows-made child whose parent was never shipped.
    FileReadSeekVHD orphan(&host);
    EXPECT_FALSE(orphan.open(unpack("vhd/dfvfs/fat-differential.vhd.gz", "fat-differential.vhd")));
    EXPECT_EQ(host.messages, std::vector<std::string>{"The parent image of fat-differential.vhd is missing: "
                                                      "fat-parent.vhd was found neither where its locators point "
                                                      "nor beside it."});
}

}  // namespace
}  // namespace quillon
