// The wizard state's reader and the image footers the first screen shows.
#include "app/WizardState.h"

#include <gtest/gtest.h>

#include "disk/FileReadSeekFixedVhd.h"
#include "disk/FileReadSeekVHD.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

constexpr std::int64_t kMbrBasicBytes = 76546048;

TEST(WizardState, AFreshReaderFollowsTheImageKindAndReplacesTheOldOne) {
    WizardState state;
    test::RecordingHost host;
    EXPECT_EQ(state.renewReader(&host), nullptr) << "no image chosen: no reader";
    EXPECT_EQ(state.diskSectorCount(), 0);

    state.imageChosen = true;
    state.imageKind = kDynamicVhd;
    state.imagePath = test::fixture("mbr-basic.vhd").string();
    readWriteInterface* dynamic = state.renewReader(&host);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_NE(dynamic_cast<FileReadSeekVHD*>(dynamic), nullptr);
    EXPECT_EQ(state.diskSectorCount(), 0) << "not opened yet";
    ASSERT_TRUE(dynamic->open(state.imagePath));
    EXPECT_EQ(state.diskSectorCount(), kMbrBasicBytes / 512);

    state.imageKind = kFixedVhd;
    state.imagePath = test::fixture("mbr-basic-fixed.vhd").string();
    readWriteInterface* fixed = state.renewReader(&host);
    EXPECT_NE(dynamic_cast<FileReadSeekFixedVhd*>(fixed), nullptr);
    EXPECT_EQ(state.diskSectorCount(), 0) << "the opened reader was destroyed";
    ASSERT_TRUE(fixed->open(state.imagePath));
    EXPECT_EQ(state.diskSectorCount(), kMbrBasicBytes / 512);

    state.destroyReader();
    EXPECT_EQ(state.currentReader, nullptr);
    EXPECT_EQ(state.diskSectorCount(), 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST(WizardState, FootersAreReadWhereEachKindKeepsThem) {
    const auto dynamic = readImageFooter(test::fixture("mbr-basic.vhd"), kDynamicVhd);
    ASSERT_TRUE(dynamic);
    EXPECT_TRUE(dynamic->hasCookie);
    EXPECT_EQ(dynamic->fileFormatVersion, 65536u);
    EXPECT_EQ(dynamic->originalSize, static_cast<std::uint64_t>(kMbrBasicBytes));

    const auto fixed = readImageFooter(test::fixture("mbr-basic-fixed.vhd"), kFixedVhd);
    ASSERT_TRUE(fixed);
    EXPECT_TRUE(fixed->hasCookie);
    EXPECT_EQ(fixed->diskType, VhdFooter::kFixed);
    EXPECT_EQ(fixed->originalSize, static_cast<std::uint64_t>(kMbrBasicBytes));

    const auto misread = readImageFooter(test::fixture("mbr-basic-fixed.vhd"), kDynamicVhd);
    ASSERT_TRUE(misread) << "a fixed image read as dynamic gives its first sector";
    EXPECT_FALSE(misread->hasCookie);
}

TEST(WizardState, UnreadableFilesGiveNoFooter) {
    EXPECT_FALSE(readImageFooter("/nonexistent/disk.vhd", kDynamicVhd));
    test::TempDisk shortFile = test::TempDisk::sparse(100, ".vhd");
    EXPECT_FALSE(readImageFooter(shortFile.path(), kDynamicVhd));
    EXPECT_FALSE(readImageFooter(shortFile.path(), kFixedVhd));
}

TEST(WizardState, VhdExtensionIgnoresCase) {
    EXPECT_TRUE(hasVhdExtension("/images/disk.vhd"));
    EXPECT_TRUE(hasVhdExtension("/images/DISK.VHD"));
    EXPECT_TRUE(hasVhdExtension("/images/diskvhd"));
    EXPECT_FALSE(hasVhdExtension("/images/disk.vhdx"));
    EXPECT_FALSE(hasVhdExtension("/images/disk.img"));
    EXPECT_TRUE(hasVhdExtension("abc")) << "too short to judge";
}

}  // namespace
}  // namespace quillon
