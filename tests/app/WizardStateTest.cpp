// The wizard state's reader, chosen by the image's content, and what the first
// screen shows of each format.
#include "app/WizardState.h"

#include <gtest/gtest.h>

#include "app/ImageInformation.h"
#include "disk/FileReadSeekVHD.h"
#include "disk/openImage.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"

namespace quillon {
namespace {

// The fixed image's disk size in bytes. Divided by 512 it gives 149504 sectors. It is also 73 ×
// 1048576, which matches the "73 MB" that the dynamic image's footer shows further down.
constexpr std::int64_t kMbrBasicBytes = 76546048;

TEST(WizardState, EveryReopenReadsTheChosenImageByItsContentAndReplacesTheOldReader) {
    WizardState state;
    test::RecordingHost host;
    EXPECT_FALSE(state.hasImage());
    // Until imageChosen is set, reopening gives no reader, whatever imagePath holds.
    EXPECT_EQ(state.reopenImage(host), nullptr) << "no image chosen: no reader";

    state.imageChosen = true;
    state.imagePath = test::fixture("mbr-basic-fixed.vhd").string();
    // The reader's kind comes from the file's content, so the fixed image yields a fixed-VHD
    // reader.
    readWriteInterface* fixed = state.reopenImage(host);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(imageKindOf(*fixed), kFixedVhd);
    EXPECT_EQ(state.diskSectorCount(), kMbrBasicBytes / 512) << "opened";
    // Kept so the next reopen can be shown to install a new reader with a larger serial.
    const std::uint64_t serial = state.readerSerial;

    state.imagePath = test::fixture("mbr-basic.vhd").string();
    readWriteInterface* dynamic = state.reopenImage(host);
    // The dynamic image is read through FileReadSeekVHD.
    EXPECT_NE(dynamic_cast<FileReadSeekVHD*>(dynamic), nullptr);
    EXPECT_GT(state.readerSerial, serial);

    // A path that cannot be opened gives no reader and one message to the host. The sector count
    // drops to 0 because the previous reader is gone, but the image still counts as chosen because
    // imageChosen stays set.
    state.imagePath = "/nonexistent/disk.vhd";
    EXPECT_EQ(state.reopenImage(host), nullptr);
    EXPECT_EQ(host.messages.size(), 1u) << "told why";
    EXPECT_EQ(state.diskSectorCount(), 0);
    EXPECT_TRUE(state.hasImage()) << "still chosen";
}

TEST(WizardState, TheFirstScreenShowsTheFooterOfAVhdAndFormatSizeAndParentsOfTheRest) {
    struct Case {
        const char* image;
        std::int32_t kind;
        InformationRows rows;
    };
    // Each case pairs an image with the kind imageKindOf reports and the rows imageInformation
    // returns, compared in order. A dynamic VHD shows its footer fields; the others show format,
    // virtual size and one "Parent:" row per ancestor, nearest first. For example, 37748736 bytes
    // is 36 MB and 73728 sectors of 512.
    const std::vector<Case> cases = {
        {"mbr-basic.vhd", kDynamicVhd,
         {{"File Format Version:", "65536"}, {"Size of HDD:", "73 MB"}, {"Sector per track:", "255"},
          {"Head:", "16"}, {"Cylinder:", "65535"}}},
        {"mbr-logical.vdi", kOtherImage,
         {{"Format:", "VDI (dynamic)"}, {"Virtual size:", "37748736 bytes (36 MB, 73728 sectors)"}}},
        {"snap-child.vmdk", kOtherImage,
         {{"Format:", "VMDK (monolithicSparse)"},
          {"Virtual size:", "37748736 bytes (36 MB, 73728 sectors)"},
          {"Parent:", test::fixture("snap-middle.vmdk").string()},
          {"Parent:", test::fixture("mbr-logical.vmdk").string()}}},
    };
    for (const Case& test : cases) {
        test::RecordingHost host;
        const auto reader = openImage(test::fixture(test.image), host);
        ASSERT_NE(reader, nullptr) << test.image;
        EXPECT_EQ(imageKindOf(*reader), test.kind) << test.image;
        EXPECT_EQ(imageInformation(*reader), test.rows) << test.image;
    }
    test::RecordingHost host;
    const auto chain = openImage(test::fixture("chain-child.vhd"), host);
    ASSERT_NE(chain, nullptr);
    const InformationRows rows = imageInformation(*chain);
    // Only the count and one row of the chain are compared: rows[5], the first row after the
    // footer's five, is the nearest parent.
    ASSERT_EQ(rows.size(), 7u) << "the footer's five, then both parents";
    EXPECT_EQ(rows[5], (std::pair<std::string, std::string>{"Parent:", test::fixture("chain-middle.vhd").string()}));
}

TEST(WizardState, VhdExtensionIgnoresCase) {
    EXPECT_TRUE(hasVhdExtension("/images/disk.vhd"));
    EXPECT_TRUE(hasVhdExtension("/images/DISK.VHD"));
    // These expectations show the check needs no dot before "vhd", and that a path too short to
    // test passes.
    EXPECT_TRUE(hasVhdExtension("/images/diskvhd"));
    EXPECT_FALSE(hasVhdExtension("/images/disk.vhdx"));
    EXPECT_FALSE(hasVhdExtension("/images/disk.img"));
    EXPECT_TRUE(hasVhdExtension("abc")) << "too short to judge";
}

}  // namespace
}  // namespace quillon
