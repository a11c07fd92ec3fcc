// Split raw disks: the pieces of mbr-gap under the names split gives them, read as
// one disk from the first piece; a gap in the set named; a later piece opened alone.
#include "disk/FileReadSeekSplitRaw.h"

#include <gtest/gtest.h>

#include "disk/openImage.h"
#include "support/DiskCompare.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

using test::fixture;

TEST(FileReadSeekSplitRaw, NamesOfEverySetAndTheirGaps) {
    struct Set {
        std::vector<std::string> names;  // linked to mbr-gap.001, .002, .003 in order
        std::string open;
        std::string result;  // the format, or the end of the refusal
    };
    const Set sets[] = {
        {{"disk.001", "disk.002", "disk.003"}, "disk.001", "raw (split in 3 pieces)"},
        {{"disk.aa", "disk.ab", "disk.ac"}, "disk.aa", "raw (split in 3 pieces)"},
        {{"disk.img.000", "disk.img.001", "disk.img.002"}, "disk.img.000", "raw (split in 3 pieces)"},
        {{"disk.00", "disk.01", "disk.02"}, "disk.00", "raw (split in 3 pieces)"},
        {{"DISK.AA", "DISK.AB", "DISK.AC"}, "DISK.AA", "raw (split in 3 pieces)"},
        {{"disk.001", "", "disk.003"}, "disk.001", "its piece disk.002 is missing."},
        {{"disk.aa", "", "disk.ad"}, "disk.aa", "its pieces disk.ab, disk.ac are missing."},
        {{"disk.001", "disk.002", "disk.003"}, "disk.002", "raw"},
        {{"disk.000", "disk.001", "disk.002"}, "disk.001", "raw"},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.open);
        const test::TempFolder scratch;
        const auto& folder = scratch.path;
        for (std::size_t i = 0; i < set.names.size(); ++i)
            if (!set.names[i].empty())
                std::filesystem::create_symlink(fixture("mbr-gap.00" + std::to_string(i + 1)), folder / set.names[i]);
        test::RecordingHost host;
        const auto reader = openImage(folder / set.open, host);
        if (set.result.ends_with(".")) {
            EXPECT_FALSE(reader);
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0], (folder / set.open).string() + " cannot be read as a split raw image: " + set.result);
            continue;
        }
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->formatName(), set.result);
        if (set.result != "raw") test::expectSameDiskAs(*reader, fixture("mbr-gap.img"));
    }
}

}  // namespace
}  // namespace quillon
