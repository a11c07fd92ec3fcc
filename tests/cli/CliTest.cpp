// The command line as a user runs it: outputs, exit statuses, and one clear line for bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ByteView.h"
#include "support/CliRun.h"
#include "support/DamagedDisk.h"
#include "support/FixtureImage.h"
#include "support/ParsedVolume.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

using test::CliRun;
// Arguments reach the command line as one string, so every fixture path goes through quoted before
// it is joined in; each run gives back a CliRun with the exit status and the captured stdout and
// stderr.
const auto& quillon = test::runQuillon;
const auto& quoted = test::shellQuoted;

// Mostly only the labels of the footer fields are checked, not their values; the one fixed value
// is the file format version 65536.
TEST(Cli, InfoShowsTheFooterFieldsOfAVhd) {
    const CliRun run = quillon("info " + quoted(test::fixture("mbr-basic.vhd")));
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* label : {"Format: VHD (dynamic)", "File Format Version: 65536", "Size of HDD: ", "Cylinder: ",
                              "Head: ", "Sector per track: ", "Virtual size: "})
        EXPECT_NE(run.out.find(label), std::string::npos) << label << " in\n" << run.out;
    EXPECT_TRUE(run.err.empty()) << "nothing on stderr when it is not a terminal";

    // A raw image has no footer, so it is named as raw and the geometry lines (Cylinder, Head and
    // the rest) are left out.
    const CliRun raw = quillon("info " + quoted(test::fixture("mbr-gap.img")));
    EXPECT_EQ(raw.status, 0);
    EXPECT_NE(raw.out.find("Format: raw"), std::string::npos);
    EXPECT_EQ(raw.out.find("Cylinder:"), std::string::npos);
}

TEST(Cli, VolumesAsTableAndJson) {
    const CliRun table = quillon("volumes " + quoted(test::fixture("mbr-basic.vhd")));
    EXPECT_EQ(table.status, 0) << table.err;
    // rfind with a start of 0 is a starts-with test: the header must be the very first line of the
    // table.
    EXPECT_EQ(table.out.rfind("VOLUME  FILE_SYSTEM  VOLUME_SIZE  START_SECTOR\n", 0), 0u) << table.out;
    // Each column is padded to the width of its header plus two spaces, so volume "0" is followed
    // by seven spaces to fill the eight characters of "VOLUME  ".
    EXPECT_NE(table.out.find("0       NTFS"), std::string::npos) << table.out;

    const CliRun json = quillon("volumes --json " + quoted(test::fixture("mbr-basic.vhd")));
    EXPECT_EQ(json.status, 0);
    // The JSON keys match the table headers; VOLUME and VOLUME_SIZE are written as strings, while
    // START_SECTOR is a bare number that closes the object.
    EXPECT_NE(json.out.find(R"({"VOLUME": "0", "FILE_SYSTEM": "NTFS", "VOLUME_SIZE": ")"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"("START_SECTOR": 2048})"), std::string::npos) << json.out;

    // A deep scan with --no-skip that stops at --end-sector 2048 still reports the volume that
    // starts at sector 2048, so a volume lying exactly on the end bound is found.
    const CliRun deep = quillon("volumes --deep --no-skip --end-sector 2048 --json " +
                             quoted(test::fixture("mbr-basic-nosector0.vhd")));
    EXPECT_EQ(deep.status, 0) << deep.err;
    EXPECT_NE(deep.out.find(R"("START_SECTOR": 2048)"), std::string::npos) << deep.out;
}

// Every container of one disk lists the same volumes, and the info command names
// the container and the parents of a differencing VHD or a VMDK snapshot.
TEST(Cli, EveryContainerOfOneDiskListsTheSameVolumes) {
    // The dynamic VHD's listing is the reference; every other container of the same disk must
    // match it byte for byte, so any difference in size, order or padding fails.
    const CliRun reference = quillon("volumes " + quoted(test::fixture("mbr-logical.vhd")));
    ASSERT_EQ(reference.status, 0) << reference.err;
    EXPECT_NE(reference.out.find("FAT16"), std::string::npos) << reference.out;
    for (const char* name : {"mbr-logical-fixed.vhd", "mbr-logical.vdi", "mbr-logical.vmdk", "mbr-logical-stream.vmdk",
                             "mbr-logical-flat.vmdk", "mbr-logical-splitflat.vmdk", "mbr-logical-split.vmdk",
                             "chain-middle.vhd", "chain-child.vhd", "snap-middle.vmdk", "snap-child.vmdk",
                             "mbr-logical.vhdx", "vhdx-child.vhdx", "mbr-logical-big.vhdx", "mbr-logical.qcow2",
                             "mbr-logical-v2.qcow2", "mbr-logical-zlib.qcow2", "mbr-logical-zstd.qcow2",
                             "qcow-child.qcow2", "mbr-logical.E01"}) {
        const CliRun run = quillon("volumes " + quoted(test::fixture(name)));
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out, reference.out) << name;
    }
    // The second group is compared with the raw image's listing instead, because these containers
    // hold the gap disk.
    const CliRun gap = quillon("volumes " + quoted(test::fixture("mbr-gap.img")));
    for (const char* name : {"mbr-gap-fixed.vhdx", "qcow-over-raw.qcow2", "mbr-gap.E01", "mbr-gap.001"}) {
        const CliRun run = quillon("volumes " + quoted(test::fixture(name)));
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out, gap.out) << name;
    }
    // 37748736 bytes is 36 MiB, which is 73728 sectors of 512 bytes.
    const CliRun info = quillon("info " + quoted(test::fixture("mbr-logical-stream.vmdk")));
    EXPECT_NE(info.out.find("Format: VMDK (streamOptimized)\nVirtual size: 37748736 bytes"), std::string::npos)
        << info.out;
    // Parents are listed nearest first: the child's direct parent comes before the base disk, and
    // each is shown as the full path that test::fixture builds.
    const CliRun chain = quillon("info " + quoted(test::fixture("chain-child.vhd")));
    EXPECT_NE(chain.out.find("Format: VHD (differencing)\n"), std::string::npos) << chain.out;
    EXPECT_NE(chain.out.find("Parent: " + test::fixture("chain-middle.vhd").string() + "\nParent: " +
                             test::fixture("mbr-logical.vhd").string() + "\n"),
              std::string::npos)
        << chain.out;
    const CliRun snapshot = quillon("info " + quoted(test::fixture("snap-child.vmdk")));
    EXPECT_NE(snapshot.out.find("Format: VMDK (monolithicSparse)\n"), std::string::npos) << snapshot.out;
    EXPECT_NE(snapshot.out.find("Parent: " + test::fixture("snap-middle.vmdk").string() + "\nParent: " +
                                test::fixture("mbr-logical.vmdk").string() + "\n"),
              std::string::npos)
        << snapshot.out;
}

// An E01's acquisition details and recorded hashes are shown, and --verify reads the
// disk against them; other images record no hash to verify.
TEST(Cli, InfoShowsAndVerifiesWhatAnE01Recorded) {
    // With --verify the whole disk is read and hashed; status 0 here means both the MD5 and the
    // SHA1 match the recorded values.
    const CliRun run = quillon("info --verify " + quoted(test::fixture("mbr-gap.E01")));
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* line : {"Format: E01 (EnCase 6)\nVirtual size: 9437184 bytes", "\nLogical sector size: 512 bytes\n",
                             "\nCase number: Q-23\n", "\nExaminer name: Quillon fixtures\n", "\nEvidence number: E-1\n",
                             "\nSegment files: 3 (mbr-gap.E01 to mbr-gap.E03)\n", "\nRecorded MD5: ",
                             "\nRecorded SHA1: ", "\nVerified MD5: the disk matches the recorded hash\n",
                             "\nVerified SHA1: the disk matches the recorded hash\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;

    // The VHDX prints its full info but has no recorded hash, so --verify makes the status 1
    // instead of 0.
    const CliRun vhdx = quillon("info --verify " + quoted(test::fixture("vhdx-child.vhdx")));
    EXPECT_EQ(vhdx.status, 1);
    EXPECT_NE(vhdx.out.find("Format: VHDX (differencing)\nVirtual size: 37748736 bytes (36 MB, 73728 sectors)\n"
                            "Logical sector size: 512 bytes\nBlock size: 1048576 bytes\n"),
              std::string::npos)
        << vhdx.out;
    EXPECT_NE(vhdx.out.find("Parent: " + test::fixture("vhdx-middle.vhdx").string() + "\nParent: " +
                            test::fixture("mbr-logical.vhdx").string() + "\n"),
              std::string::npos)
        << vhdx.out;
    EXPECT_NE(vhdx.out.find("Verification: the image recorded no hash of its disk\n"), std::string::npos) << vhdx.out;
}

// The table fits but the blocks are gone: whatever was found is listed, and the
// status says the list is not to be trusted.
TEST(Cli, UnreadableSectorsFailTheScan) {
    // Cutting the copy to 2000 bytes still lets the header line print, but no row follows; exactly
    // one line explains the failure.
    test::TempDisk truncated = test::TempDisk::copyOf(test::fixture("mbr-basic.vhd"));
    truncated.resize(2000);
    const CliRun run = quillon("volumes " + quoted(truncated.path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "VOLUME  FILE_SYSTEM  VOLUME_SIZE  START_SECTOR\n");
}

TEST(Cli, LsListsTheVolumeWithEveryKeyOfItsJson) {
    const std::string image = quoted(test::fixture("ntfs-files.vhd"));
    const CliRun json = quillon("ls " + image + " --volume 0 --recursive --json");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(json.err.empty()) << json.err;
    // 3064 entries, one per line, plus one line each for the opening and closing bracket of the
    // JSON array.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 3064 + 2) << "one line per entry and the brackets";
    // Deleted entries are listed with "deleted": true; path parts are joined with backslashes,
    // which JSON escapes as two characters.
    EXPECT_NE(json.out.find(R"({"path": "Docs\\Projects\\old-plan.txt", "type": "file", "deleted": true, "size": 2500, "created": ")"),
              std::string::npos);
    EXPECT_NE(json.out.find(R"({"path": "OldStuff", "type": "folder", "deleted": true, "size": 0, )"), std::string::npos);
    // Non-ASCII names, including a character outside the basic plane, are written as UTF-8 rather
    // than as escapes.
    EXPECT_NE(json.out.find(R"("path": "Ünïcødé\\smile 😀.txt")"), std::string::npos);
    EXPECT_NE(json.out.find(R"("attributes": "-A"})"), std::string::npos);

    // Without --recursive only the named folder is listed; the path is given with forward slashes
    // and printed with backslashes, and its listing has exactly two lines.
    const CliRun folder = quillon("ls " + image + " --volume 0 Docs/Projects");
    EXPECT_EQ(folder.status, 0);
    EXPECT_NE(folder.out.find("Docs\\Projects\\2024\n"), std::string::npos) << folder.out;
    EXPECT_NE(folder.out.find("deleted"), std::string::npos) << folder.out;
    EXPECT_EQ(std::count(folder.out.begin(), folder.out.end(), '\n'), 2);

    // A recursive listing with --deleted keeps only the six deleted entries.
    const CliRun deleted = quillon("ls " + image + " --volume 0 --recursive --deleted");
    EXPECT_EQ(std::count(deleted.out.begin(), deleted.out.end(), '\n'), 6) << deleted.out;
}

// exFAT stamps whose UTC offset is valid print as UTC; FAT's, which carry no zone, as
// written and without "Z".
TEST(Cli, LsJsonTimesAreUtcWhereTheVolumeGivesTheZone) {
    // Naming a single file lists just that entry, so its one "modified" stamp can be compared
    // exactly.
    const CliRun exfat =
        quillon("ls " + quoted(test::fixture("exfat-files.vhd")) + " --volume 0 --json Docs/Projects/2024/Q1/data.csv");
    EXPECT_NE(exfat.out.find(R"("modified": "2024-01-24T16:54:25Z")"), std::string::npos) << exfat.out;
    const CliRun fat = quillon("ls " + quoted(test::fixture("fat-files.vhd")) + " --volume 0 --json");
    EXPECT_NE(fat.out.find(R"("modified": "20)"), std::string::npos) << fat.out;
    // No value anywhere in the FAT listing ends in Z, so none of its stamps is claimed to be UTC.
    EXPECT_EQ(fat.out.find("Z\""), std::string::npos) << fat.out;
}

TEST(Cli, RecoverWritesFoldersFilesOrEverything) {
    const std::string image = quoted(test::fixture("ntfs-small.vhd"));
    const test::TempFolder scratch;
    const auto out = scratch.path / "out";

    const CliRun folder = quillon("recover " + image + " --volume 0 --out " + quoted(out) + " dir");
    EXPECT_EQ(folder.status, 0) << folder.err;
    // The summary gives the file count, total bytes, failures and destination; 72000 bytes is the
    // sum of the two files under dir.
    EXPECT_EQ(folder.out, "2 files written, 72000 bytes, 0 failures, into " + out.string() + "\n");
    EXPECT_TRUE(std::filesystem::exists(out / "a.txt")) << "a folder's contents land in the output folder";
    EXPECT_TRUE(std::filesystem::exists(out / "sub" / "b.txt"));

    // A single file is written under the output folder by its own name; 3000 bytes is its full
    // size, even though it is deleted.
    const CliRun file = quillon("recover " + image + " --volume 0 --out " + quoted(out / "one") + " gone.txt");
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(std::filesystem::file_size(out / "one" / "gone.txt"), 3000u) << "deleted files come back too";

    // --all takes no path and rebuilds the volume from its root, including the ORPHAN_ENTRY folder
    // for entries with no known parent.
    const CliRun all = quillon("recover " + image + " --volume 0 --all --out " + quoted(out / "all"));
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(std::filesystem::exists(out / "all" / "dir" / "sub" / "b.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(out / "all" / "ORPHAN_ENTRY"));

    // A path that names nothing fails with status 1, and the message repeats the name that was
    // asked for.
    const CliRun missing = quillon("recover " + image + " --volume 0 --out " + quoted(out) + " nope.txt");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "quillon: no entry nope.txt on this volume\n");
}

TEST(Cli, SearchFindsNamesAnywhereOnTheVolume) {
    const std::string image = quoted(test::fixture("ntfs-files.vhd"));
    // The pattern is single-quoted so the shell passes the | through; "REPORT" finding report.txt
    // shows the match ignores case, and each match is one output line.
    const CliRun run = quillon("search " + image + " --volume 0 'REPORT|日本'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    EXPECT_NE(run.out.find("Docs\\Projects\\2024\\Q1\\report.txt"), std::string::npos);
    // Two digit ranges give 100 names, and the JSON output adds its two bracket lines.
    const CliRun many = quillon("search " + image + " --volume 0 --json 'f29[0-9][0-9]'");
    EXPECT_EQ(std::count(many.out.begin(), many.out.end(), '\n'), 100 + 2);

    // An unbalanced pattern is refused with status 1 and a two-line message whose second line
    // points at the character, counted from 1.
    const CliRun refused = quillon("search " + image + " --volume 0 '('");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "quillon: such characters are not allowed for search.Try again with different pattern.\n"
              "The \"(\" at character 1 is never closed.\n");
}

TEST(Cli, RecycledNamesAndDeepMode) {
    const std::string extra = quoted(test::fixture("ntfs-extra.vhd"));
    // The path is single-quoted so the shell leaves the $ alone.
    const CliRun bin = quillon("ls " + extra + " --volume 0 '$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1001'");
    EXPECT_EQ(bin.status, 0) << bin.err;
    EXPECT_NE(bin.out.find("budget 2024.xlsx\n"), std::string::npos) << bin.out;
    EXPECT_NE(bin.out.find("Old Project\n"), std::string::npos) << bin.out;

    // The deep mode's recursive listing includes the ORPHAN_ENTRY folder alongside the named
    // files.
    const CliRun deep = quillon("ls " + quoted(test::fixture("ntfs-small.vhd")) + " --volume 0 --mode deep --recursive");
    EXPECT_EQ(deep.status, 0) << deep.err;
    EXPECT_NE(deep.out.find("ORPHAN_ENTRY\\"), std::string::npos) << deep.out;
    EXPECT_NE(deep.out.find("hello.txt"), std::string::npos) << deep.out;
    // "fast" is no valid --mode, so this is a usage error with status 2.
    EXPECT_EQ(quillon("ls " + extra + " --volume 0 --mode fast").status, 2);
}

TEST(Cli, VolumesThatCannotBeOpenedAreRefusedClearly) {
    const std::string basic = quoted(test::fixture("mbr-basic.vhd"));
    // Byte 446 is where the MBR partition table starts, and +4 is the type byte of its first
    // entry; writing 0x99 there leaves volume 0 with a type the tool does not parse.
    test::TempDisk unknown = test::rawCopyOf("mbr-gap.img");
    unknown.write(446 + 4, std::vector<std::uint8_t>{0x99});
    const std::string desktop = quoted(test::fixture("gpt-desktop.vhd"));
    // Each case lacks something: a volume that exists, a known type, a --volume, a path to
    // recover, a free --all, or a pattern.
    const std::string cases[] = {
        "ls " + basic + " --volume 7",
        "ls " + quoted(unknown.path()) + " --volume 0",
        "ls " + basic,
        "recover " + basic + " --volume 0 --out /tmp",
        "recover " + basic + " --volume 0 --all a --out /tmp",
        "search " + basic + " --volume 0",
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        const CliRun run = quillon(arguments);
        EXPECT_GT(run.status, 0);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(quillon("ls " + basic + " --volume 7").err, "quillon: there is no volume 7 on this disk (see 'quillon volumes')\n");
    EXPECT_EQ(quillon("ls " + quoted(unknown.path()) + " --volume 0").err, "quillon: can not parse unknown volume\n");
    // On the GPT disk, volume 2 is refused with the partition-level message instead of the "no
    // volume" one.
    EXPECT_EQ(quillon("ls " + desktop + " --volume 2").err, "quillon: not a valid drive.\n") << "a partition's name";
    // With --mbr the protective MBR is read, and its single entry is not listed as a volume, so
    // volume 0 does not exist.
    EXPECT_EQ(quillon("ls " + desktop + " --mbr --volume 0").err,
              "quillon: there is no volume 0 on this disk (see 'quillon volumes')\n")
        << "the protective entry is no volume";
}

// fat-files' FAT32 volume: 32 reserved sectors, two FATs of 266,240 bytes, clusters of
// 4096 bytes from the data area on.
constexpr std::int64_t kFat32Start = 2048 * 512;
// 32 reserved sectors of 512 bytes put the first FAT at byte 16384 of the volume.
constexpr std::int64_t kFat32FatOffset = 16384;
constexpr std::int64_t kFat32FatBytes = 266240;
// The data area starts at 16384 + 2 × 266240 = 548864 bytes into the volume.
constexpr std::int64_t kFat32DataStart = kFat32FatOffset + 2 * kFat32FatBytes;
constexpr std::int64_t kFat32Cluster = 4096;

// fat-files with the boot sector and the first FAT of its FAT32 volume zeroed.
test::TempDisk damagedFat32() {
    // The boot sector (512 bytes at the volume's start) and the whole first FAT are overwritten
    // with zeros; the second FAT copy is left as it is.
    test::TempDisk disk = test::rawCopyOf("fat-files.vhd");
    test::zeroBytes(disk, kFat32Start, 512);
    test::zeroBytes(disk, kFat32Start + kFat32FatOffset, kFat32FatBytes);
    return disk;
}

// A FAT32 volume with its boot sector and first FAT zeroed: 'entries' lists what the
// advanced-input screen would offer, and the advanced mode lists and saves its files.
TEST(Cli, EntriesAndTheAdvancedModeOnADamagedVolume) {
    test::TempDisk disk = damagedFat32();
    const std::string image = quoted(disk.path());

    // The expected text is compared exactly, including its prompt, so every word and line break of
    // the listing is checked.
    const CliRun entries = quillon("entries " + image + " --volume 0");
    EXPECT_EQ(entries.status, 0) << entries.err;
    EXPECT_EQ(entries.out,
              "TFS :\n"
              "  FAT32_ENTRY:0          at volume byte 282624\n"
              "Sector Per Cluster :\n  2\n  4\n  16\n  32\n  64\n  8\n"
              "Number of FAT32-ENTRY found = 1 . Please select the choice from combo box and click Parse button to "
              "proceed.\n");
    const CliRun json = quillon("entries " + image + " --volume 0 --max 1 --json");
    // The position 282624 is 16384 + 266240, where the second FAT starts; it is the only FAT32
    // entry left once the first FAT is zeroed.
    EXPECT_NE(json.out.find("{\"entries\": [{\"item\": \"FAT32_ENTRY:0\", \"index\": 0, \"position\": 282624}]"),
              std::string::npos)
        << json.out;

    // The standard mode cannot read the damaged boot sector, so it prints the refusal on stderr,
    // yet the status stays 0.
    const CliRun standard = quillon("ls " + image + " --volume 0");
    EXPECT_EQ(standard.status, 0);
    EXPECT_EQ(standard.err, "quillon: Selected Drive is not in Fat32 Format\n");
    // --spc 8 gives 8 × 512 = 4096-byte clusters, which matches kFat32Cluster.
    const CliRun ls = quillon("ls " + image + " --volume 0 --mode advanced --spc 8 DOCS");
    EXPECT_EQ(ls.status, 0) << ls.err;
    EXPECT_NE(ls.out.find("README.TXT"), std::string::npos) << ls.out;

    const test::TempFolder scratch;
    const auto out = scratch.path / "out";
    // --entry 0 picks the first entry that 'entries' offered, so this run reads from the second
    // FAT found at 282624.
    const CliRun saved =
        quillon("recover " + image + " --volume 0 --mode advanced --entry 0 --spc 8 --out " + quoted(out) + " DOCS");
    EXPECT_EQ(saved.status, 0) << saved.err;
    for (const auto& file : test::expectedFiles("fat-files.p1.files.sha256"))
        if (file.path.rfind("DOCS/", 0) == 0) {
            // Recovering DOCS puts its contents straight into out, so substr(5) drops the "DOCS/"
            // prefix from the path of each expected file.
            EXPECT_EQ(test::sha256Of(out / file.path.substr(5)), file.sha) << file.path;
        }

    const CliRun search = quillon("search " + image + " --volume 0 --mode advanced --spc 8 'readme'");
    EXPECT_EQ(search.status, 0) << search.err;
    EXPECT_NE(search.out.find("DOCS\\README.TXT"), std::string::npos) << search.out;

    // Only entry 0 was found, so index 3 is refused with a pointer to the entries command.
    EXPECT_EQ(quillon("ls " + image + " --volume 0 --mode advanced --entry 3").err,
              "quillon: there is no entry 3 (see 'quillon entries')\n");
    EXPECT_EQ(quillon("ls " + image + " --volume 0 --mode advanced --spc x").status, 2);
    // "ext" is not one of the accepted --fs names, so this is a usage error with status 2.
    EXPECT_EQ(quillon("ls " + image + " --volume 0 --fs ext").status, 2);
    // Nothing to start from: the advanced-input screen's refusal.
    const CliRun none = quillon("ls " + quoted(test::fixture("ntfs-small.vhd")) + " --volume 0 --fs FAT16 --mode advanced");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "quillon: No File system Entry Found.Process cannot be continue...\n");
}

// A cluster size the volume's kind cannot have (FAT16 and FAT32: above 128 sectors;
// exFAT: a shift above 16) builds nothing: the command says which and fails, and
// recover writes nothing. NTFS ignores such a choice and reads the clusters its boot
// sector states (ntfs-small has 512-byte clusters).
TEST(Cli, AnAdvancedClusterSizeTheKindCannotHave) {
    test::TempDisk disk = damagedFat32();
    const std::string image = quoted(disk.path());
    const CliRun beyond = quillon("ls " + image + " --volume 0 --mode advanced --spc 129");
    EXPECT_EQ(beyond.status, 2);
    EXPECT_EQ(beyond.err,
              "quillon ls: --spc 129 is no cluster size FAT32 volumes can have (see 'quillon ls --help')\n");
    EXPECT_TRUE(beyond.out.empty()) << beyond.out;
    const CliRun largest = quillon("ls " + image + " --volume 0 --mode advanced --spc 128");
    EXPECT_EQ(largest.status, 0) << largest.err;
    // At the largest size allowed, 128 sectors, the volume is still built and listed, and its
    // listing includes the ORPHAN ENTRY folder.
    EXPECT_NE(largest.out.find("ORPHAN ENTRY"), std::string::npos) << largest.out;
    // Zero sectors per cluster is refused as a usage error, just like a value that is too large.
    EXPECT_EQ(quillon("ls " + image + " --volume 0 --mode advanced --spc 0").status, 2);

    test::TempFolder output;
    const CliRun recover =
        quillon("recover " + image + " --volume 0 --mode advanced --spc 256 --all --out " + quoted(output.path));
    EXPECT_EQ(recover.status, 2);
    EXPECT_EQ(recover.err,
              "quillon recover: --spc 256 is no cluster size FAT32 volumes can have (see 'quillon recover --help')\n");
    EXPECT_TRUE(recover.out.empty()) << recover.out;
    EXPECT_TRUE(test::entriesBelow(output.path).empty());

    // For exFAT, --spc is read as a shift: 16 is accepted and 17 is refused, with the volume kind
    // named as the message gives it.
    const std::string exfat = "ls " + quoted(test::fixture("exfat-files.vhd")) + " --volume 0 --mode advanced --spc ";
    const CliRun shift = quillon(exfat + "17");
    EXPECT_EQ(shift.status, 2);
    EXPECT_EQ(shift.err, "quillon ls: --spc 17 is no cluster size FAT64 volumes can have (see 'quillon ls --help')\n");
    EXPECT_EQ(quillon(exfat + "16").status, 0);
    // A heap start the search did not offer is refused like an entry, not built empty.
    const CliRun heap = quillon(exfat + "16 --heap 9");
    EXPECT_EQ(heap.status, 1);
    EXPECT_EQ(heap.err, "quillon: there is no heap start 9 (see 'quillon entries')\n");
    EXPECT_TRUE(heap.out.empty()) << heap.out;

    const std::string small =
        "ls " + quoted(test::fixture("ntfs-small.vhd")) + " --volume 0 --mode advanced --recursive --json --spc ";
    // --spc 1 gives 512-byte clusters, the size the boot sector states, and this run is the
    // baseline for the values below.
    const CliRun stated = quillon(small + "1");
    EXPECT_EQ(stated.status, 0) << stated.err;
    EXPECT_NE(stated.out.find("\"path\": \"$MFTMirr\""), std::string::npos) << stated.out;
    // Each of these values is dropped, so the output equals the run that uses the stated size
    // exactly.
    for (const char* ignored : {"4097", "8192", "0"}) {
        const CliRun run = quillon(small + ignored);
        EXPECT_EQ(run.status, 0) << ignored << ": " << run.err;
        EXPECT_EQ(run.out, stated.out) << ignored;
    }
    EXPECT_NE(quillon(small + "8").out, stated.out) << "a choice it can have is taken";
}

// --formatted in the advanced mode: no chain is trusted. A folder is the one cluster
// its entry names, so the files of 'many' beyond its first cluster are found by the
// scan alone and land under ORPHAN ENTRY; a file is read from its first cluster on, in
// order, so only fragmented.bin, which runs around WEDGE.BIN, comes back different.
TEST(Cli, TheAdvancedModeOnAFormattedDrive) {
    test::TempDisk disk = damagedFat32();
    const std::string image = quoted(disk.path());
    const std::string advanced = " --volume 0 --mode advanced --spc 8";

    // The same damaged volume is listed twice, once following chains and once with --formatted;
    // lsJsonListing turns each JSON output into entries keyed by path.
    const CliRun chained = quillon("ls " + image + advanced + " --recursive --json");
    const CliRun formatted = quillon("ls " + image + advanced + " --formatted --recursive --json");
    ASSERT_EQ(chained.status, 0) << chained.err;
    ASSERT_EQ(formatted.status, 0) << formatted.err;
    const auto byChain = test::lsJsonListing(chained.out);
    const auto inOrder = test::lsJsonListing(formatted.out);
    EXPECT_EQ(byChain.size(), inOrder.size());
    std::size_t inMany = 0;
    std::size_t orphaned = 0;
    for (const auto& [path, listed] : byChain) {
        // Outside "many", every path must keep its place in the formatted listing, and the chained
        // listing must put nothing under ORPHAN ENTRY.
        if (path.rfind("many\\", 0) != 0) {
            EXPECT_TRUE(inOrder.count(path)) << path;
            EXPECT_NE(path.rfind("ORPHAN ENTRY\\", 0), 0u) << path;
            continue;
        }
        if (inOrder.count(path)) {
            ++inMany;
        } else {
            // A file of "many" that is missing from its own path must show up under ORPHAN ENTRY,
            // where substr(5) strips "many\".
            EXPECT_TRUE(inOrder.count("ORPHAN ENTRY\\" + path.substr(5))) << path;
            ++orphaned;
        }
    }
    EXPECT_EQ(inMany + orphaned, 3000u);
    // A 4096-byte cluster holds 4096 / 32 = 128 directory slots, and "." and ".." take two of
    // them, which leaves 126.
    EXPECT_EQ(inMany, 126u) << "the slots of one cluster after \".\" and \"..\"";

    test::TempFolder byChainOut;
    test::TempFolder inOrderOut;
    const CliRun savedByChain = quillon("recover " + image + advanced + " --all --out " + quoted(byChainOut.path));
    const CliRun savedInOrder =
        quillon("recover " + image + advanced + " --formatted --all --out " + quoted(inOrderOut.path));
    EXPECT_EQ(savedByChain.status, 0) << savedByChain.err;
    EXPECT_EQ(savedInOrder.status, 0) << savedInOrder.err;
    // Everything before " into " (files, bytes and failures) must match, so --formatted changes
    // only where files land and what they hold.
    EXPECT_EQ(savedInOrder.out.substr(0, savedInOrder.out.find(" into ")),
              savedByChain.out.substr(0, savedByChain.out.find(" into ")));
    std::size_t same = 0;
    for (const test::ExpectedFile& file : test::expectedFiles("fat-files.p1.files.sha256")) {
        // Files under $RECYCLE.BIN are skipped in this comparison.
        if (file.path.rfind("$RECYCLE.BIN/", 0) == 0) continue;
        EXPECT_EQ(test::sha256Of(byChainOut.path / file.path), file.sha) << file.path;
        std::filesystem::path inOrderPath = inOrderOut.path / file.path;
        // A file not found at its own path is looked up under ORPHAN ENTRY with its first five
        // characters ("many/") removed.
        if (!std::filesystem::exists(inOrderPath)) inOrderPath = inOrderOut.path / "ORPHAN ENTRY" / file.path.substr(5);
        if (file.path == "fragmented.bin") {
            EXPECT_NE(test::sha256Of(inOrderPath), file.sha);
            continue;
        }
        EXPECT_EQ(test::sha256Of(inOrderPath), file.sha) << file.path;
        ++same;
    }
    // More than 3000 files match their recorded hash in the formatted recovery; only
    // fragmented.bin is allowed to differ.
    EXPECT_GT(same, 3000u);

    // fragmented.bin in order: the bytes of its first cluster and the ones after it.
    const std::vector<std::uint8_t> root = disk.read(kFat32Start + kFat32DataStart, kFat32Cluster);
    const ByteView rootView(root.data(), root.size());
    std::size_t slot = 0;
    while (slot + 32 <= root.size() && !rootView.matches(slot, "FRAGME~1BIN")) slot += 32;
    ASSERT_LT(slot, root.size());
    const ByteView entry = rootView.sub(slot, 32);
    // The first cluster number is split across two fields: the low 16 bits at offset 26 and the
    // high 16 bits at offset 20, so a high half of 1 with a low half of 5 gives 0x10005.
    const std::uint32_t first = entry.le16(26) | (std::uint32_t{entry.le16(20)} << 16);
    // Cluster numbers start at 2, so cluster N begins (N − 2) × 4096 bytes into the data area;
    // reading the entry's size (offset 28) from that point gives the bytes a formatted recovery
    // writes.
    const std::vector<std::uint8_t> inOrderBytes =
        disk.read(kFat32Start + kFat32DataStart + (first - 2) * kFat32Cluster, entry.le32(28));
    EXPECT_EQ(test::readWholeFile(inOrderOut.path / "fragmented.bin"), inOrderBytes);
}

// The advanced search knows NTFS and the FAT family only: any other volume is refused
// with one line, a non-zero status and nothing written.
TEST(Cli, TheAdvancedModeRefusesOtherKindsOfVolume) {
    const std::string ext = quoted(test::fixture("ext-files.vhd"));
    const std::string hfs = quoted(test::fixture("hfs-files.vhd"));
    // Each case holds the arguments, the status and the exact stderr text expected.
    struct Case {
        std::string arguments;
        int status;
        std::string err;
    };
    const std::string extRefusal = "quillon: extX volumes have no advanced mode\n";
    const Case cases[] = {
        {"entries " + ext + " --volume 0", 1, extRefusal},
        {"ls " + ext + " --volume 2 --mode advanced --spc 8", 1, extRefusal},
        {"search " + ext + " --volume 0 --mode advanced readme", 1, extRefusal},
        {"entries " + hfs + " --volume 0 --deep", 1, "quillon: HFS+ volumes have no advanced mode\n"},
        {"ls " + hfs + " --volume 0 --deep --mode advanced", 1, "quillon: HFS+ volumes have no advanced mode\n"},
        {"entries " + hfs + " --volume 0", 1, "quillon: HFS+ volumes have no advanced mode\n"},
        {"entries " + ext + " --volume 0 --fs HFS+", 1, "quillon: HFS+ volumes have no advanced mode\n"},
        {"ls " + ext + " --volume 0 --mode advanced --fs ext4", 2,
         "quillon ls: --fs is NTFS, FAT12, FAT16, FAT32, exFAT, extX or HFS+, not \"ext4\" (see 'quillon ls --help')\n"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.arguments);
        const CliRun run = quillon(one.arguments);
        EXPECT_EQ(run.status, one.status);
        EXPECT_EQ(run.err, one.err);
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // recover is checked on its own because it must also leave the output folder empty.
    for (const std::string& volume : {ext + " --volume 0", hfs + " --volume 0 --deep"}) {
        SCOPED_TRACE(volume);
        test::TempFolder output;
        const CliRun run = quillon("recover " + volume + " --mode advanced --all --out " + quoted(output.path));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("volumes have no advanced mode"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(test::entriesBelow(output.path).empty());
    }
}

TEST(Cli, HelpOnEveryCommand) {
    // Every help screen exits with 0 and begins with "usage: quillon" on its first line.
    for (const char* command : {"--help", "info --help", "volumes --help", "ls --help", "recover --help", "search --help",
                                "carve --help", "catalog --help", "catalog add --help", "entries --help"}) {
        const CliRun run = quillon(command);
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.out.rfind("usage: quillon", 0), 0u) << command;
    }
}

TEST(Cli, BadInputGetsOneLineAndANonZeroStatus) {
    test::TempDisk garbage = test::TempDisk::sparse(100);
    test::TempDisk truncated = test::TempDisk::copyOf(test::fixture("mbr-basic.vhd"));
    // At 1000 bytes even the table header is not printed, unlike the 2000-byte copy used earlier,
    // which still printed it.
    truncated.resize(1000);
    // The cases cover no arguments, an unknown command, a missing path, a file that does not
    // exist, unreadable content, a bad flag, a non-numeric sector, --no-skip without --deep, an
    // --end-sector with no value, and two paths given to info.
    const std::string cases[] = {
        "",
        "frobnicate x",
        "info",
        "info /nonexistent/disk.vhd",
        "info " + quoted(garbage.path()),
        "volumes " + quoted(truncated.path()),
        "volumes --bogus " + quoted(test::fixture("mbr-basic.vhd")),
        "volumes --deep --start-sector abc " + quoted(test::fixture("mbr-basic.vhd")),
        "volumes --no-skip " + quoted(test::fixture("mbr-basic.vhd")),
        "volumes --deep --end-sector " + quoted(test::fixture("mbr-basic.vhd")),
        "info a b",
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        const CliRun run = quillon(arguments);
        EXPECT_GT(run.status, 0);
        // An empty command line is exempt from the one-line check; the others must explain the
        // failure in exactly one line.
        if (!arguments.empty()) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        // No failing command may print anything on stdout.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

}  // namespace
}  // namespace quillon
