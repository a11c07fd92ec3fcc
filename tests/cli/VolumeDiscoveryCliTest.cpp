// The command line on disks Linux tools made and on bare volumes: every volume is
// listed, opened and saved as The Sleuth Kit reads it, and --fs names every kind.
#include <gtest/gtest.h>

#include <string>

#include "support/CliRun.h"
#include "support/FixtureImage.h"
#include "support/ParsedVolume.h"

namespace quillon {
namespace {

using test::CliRun;
const auto& quillon = test::runQuillon;
const auto& quoted = test::shellQuoted;

TEST(VolumeDiscoveryCli, EveryVolumeListsAndSavesItsFiles) {
    // One volume of one fixture image: extra scan flags (empty or --deep), the volume index, and
    // the base name of the list of files expected in it with their SHA-256 sums.
    struct Case {
        const char* image;
        const char* scan;
        int volume;
        const char* expect;
    };
    // Index 3 of fat-sizes.img is tried only with --deep, index 1 of gpt-desktop.vhd both with and
    // without it, and each bare image is read as volume 0.
    const Case cases[] = {
        {"gpt-desktop.vhd", "", 0, "gpt-desktop.p1"}, {"gpt-desktop.vhd", "", 1, "gpt-desktop.p2"},
        {"gpt-desktop.vhd", "--deep", 1, "gpt-desktop.p2"}, {"fat-sizes.img", "", 0, "fat-sizes.p1"},
        {"fat-sizes.img", "", 1, "fat-sizes.p2"},         {"fat-sizes.img", "", 2, "fat-sizes.p3"},
        {"fat-sizes.img", "--deep", 3, "fat-sizes.p4"},   {"mbr-beyond.img", "", 0, "mbr-beyond.p1"},
        {"mbr-beyond.img", "", 1, "mbr-beyond.p2"},       {"bare-ntfs.img", "", 0, "bare-ntfs"},
        {"bare-fat16.img", "", 0, "bare-fat16"},          {"bare-fat32.img", "", 0, "bare-fat32"},
        {"bare-exfat.img", "", 0, "bare-exfat"},          {"bare-ext2.img", "", 0, "bare-ext2"},
        {"bare-ext3.img", "", 0, "bare-ext3"},            {"bare-ext4.img", "", 0, "bare-ext4"},
        {"bare-hfsplus.img", "--deep", 0, "bare-hfsplus"},
    };
    for (const Case& one : cases) {
        const std::string volume =
            quoted(test::fixture(one.image)) + " " + one.scan + " --volume " + std::to_string(one.volume);
        // Attaches the volume arguments to every failure below, since one test walks all the
        // cases.
        SCOPED_TRACE(volume);
        const CliRun listing = quillon("ls " + volume + " --recursive --json");
        // ASSERT ends the whole test at the first case whose listing fails, as the path checks
        // below need a parsed listing.
        ASSERT_EQ(listing.status, 0) << listing.err;
        const auto listed = test::lsJsonListing(listing.out);
        // A fresh temporary folder for each case keeps one volume's recovered files from being
        // hashed for another.
        test::TempFolder output;
        const CliRun saved = quillon("recover " + volume + " --all --out " + quoted(output.path));
        EXPECT_EQ(saved.status, 0) << saved.err;
        const auto expected = test::expectedFiles(std::string(one.expect) + ".files.sha256");
        // An empty expected list would let the loop below pass without checking anything.
        ASSERT_FALSE(expected.empty());
        for (const test::ExpectedFile& file : expected) {
            // Each expected path must occur exactly once in the recursive listing after
            // withBackslashes converts it, and its recovered copy under the output folder must
            // hash to the listed sum.
            EXPECT_EQ(listed.count(test::withBackslashes(file.path)), 1u) << file.path;
            EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
        }
    }
}

// Every kind in every mode: the kind named decides the engine; a kind that names no
// engine is the only usage error.
TEST(VolumeDiscoveryCli, TheFsOptionNamesEveryKindInEveryMode) {
    // Each pair is a command and its arguments. The arguments start with the image's file name,
    // which is appended to the quoted fixture folder. The --fs values vary in letter case (FAT16,
    // fat32, exFAT, extX, EXTX), and every run, with --mode, --deep or neither, must succeed and
    // print readme.txt.
    const std::pair<const char*, const char*> listings[] = {
        {"ls", "bare-ntfs.img --volume 0 --fs ntfs --mode deep --recursive"},
        {"ls", "bare-fat16.img --volume 0 --fs FAT16"},
        {"ls", "bare-fat32.img --volume 0 --fs fat32 --mode advanced"},
        {"ls", "bare-exfat.img --volume 0 --fs exFAT"},
        {"ls", "bare-ext2.img --volume 0 --fs extX"},
        {"ls", "bare-ext4.img --deep --volume 0 --fs EXTX"},
        {"search", "bare-hfsplus.img --volume 0 --fs HFS+ readme"},
        {"search", "bare-hfsplus.img --volume 0 --fs HFS+ --mode deep readme"},
    };
    for (const auto& [command, arguments] : listings) {
        const std::string line = std::string(command) + " " + quoted(test::fixture("")) + "/" + arguments;
        SCOPED_TRACE(line);
        const CliRun run = quillon(line);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("readme.txt"), std::string::npos) << run.out;
    }
    const std::string fat12 = quoted(test::fixture("bare-fat12.img"));
    // FAT12 is accepted: the error output holds no message starting "--fs is"; the exit status is
    // not checked.
    EXPECT_EQ(quillon("ls " + fat12 + " --volume 0 --fs FAT12").err.find("--fs is"), std::string::npos);
    // An --fs value that names no kind, and --gpt given together with --mbr, both end with exit
    // status 2.
    EXPECT_EQ(quillon("ls " + fat12 + " --volume 0 --fs RAW").status, 2);
    EXPECT_EQ(quillon("ls " + fat12 + " --volume 0 --gpt --mbr").status, 2);
}

}  // namespace
}  // namespace quillon
