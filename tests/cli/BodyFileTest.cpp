// `quillon ls --bodyfile`: the body-file lines themselves, and what The Sleuth Kit's fls
// and mactime make of the same volumes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/BodyFile.h"
#include "support/CliRun.h"
#include "support/FixtureImage.h"

namespace quillon {
namespace {

using test::CliRun;

std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '|');) out.push_back(field);
    return out;
}

// Body lines by name; a link's by the name before " -> " (fls leaves out targets it
// cannot read, those of ext4 links kept in an extent).
std::map<std::string, std::vector<std::string>> bodyLines(const std::string& text) {
    std::map<std::string, std::vector<std::string>> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        auto fields = columns(line);
        if (fields.size() == 11) lines[fields[1].substr(0, fields[1].find(" -> "))] = std::move(fields);
    }
    return lines;
}

// FAT's wall-clock times are read in the zone TZ names; UTC while it lives.
class UtcZone {
public:
    UtcZone() : saved(std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt) {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone() {
        if (saved) setenv("TZ", saved->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved;
};

TEST(BodyFile, LinesCarryTheKindsTimesAndPermissions) {
    const UtcZone zone;
    const Timestamp stamp{UtcTime{1'700'000'000, 0}};
    const Timestamp wallClock{UtcTime{1'700'000'000, 0}, true};
    struct Case {
        cli::BodyFileStyle style;
        bool folder;
        bool deleted;
        EntryFacts facts;
        const char* line;
    };
    const Case cases[] = {
        {{"/", FsKind::NTFS}, false, false, {12, stamp, stamp, stamp, "-A"},
         "0|/a|0|r/rrwxrwxrwx|0|0|12|1700000000|1700000000|0|1700000000\n"},
        {{"C:", FsKind::FAT32}, false, true, {5, wallClock, std::nullopt, wallClock, "-R-H"},
         "0|C:/a (deleted)|0|r/rr-xr-xr-x|0|0|5|0|1700000000|0|1700000000\n"},
        // ext shows the inode change time where other kinds show creation.
        {{"/mnt/", FsKind::Ext}, true, false, {0, stamp, stamp, stamp, "-OE-GR-UW-UR"},
         "0|/mnt/a|0|d/drw-r----x|0|0|0|1700000000|1700000000|1700000000|0\n"},
        {{"/", FsKind::HFSPlus}, false, false, {0, std::nullopt, std::nullopt, std::nullopt, "-Owner:X-Owner:R-OX"},
         "0|/a|0|r/rr-x-----x|0|0|0|0|0|0|0\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        cli::appendBodyLine(out, c.style, "a", c.folder, c.deleted, c.facts);
        EXPECT_EQ(out, c.line);
    }
    std::string out;
    cli::appendBodyLine(out, {}, "pipe|and\ttab", false, false, {});
    EXPECT_EQ(columns(out).at(1), "/pipe^and^tab") << "a name never splits a line or a column";
}

// Every file both list agrees in type, size and times; the kinds where fls names the
// same files also list every live file fls lists (its metadata files and the names
// the recycle-bin pass restores aside).
TEST(BodyFile, AgreesWithFlsOnTheFixtureVolumes) {
    if (!test::onPath("fls")) GTEST_SKIP() << "fls (sleuthkit) is not installed";
    struct Case {
        const char* image;
        int volume;
        int startSector;
        bool sameNames;
    };
    const Case cases[] = {
        {"ntfs-files.vhd", 0, 2048, true},
        {"ext-files.vhd", 2, 100352, true},
        {"fat-files.vhd", 0, 2048, false},
    };
    for (const Case& c : cases) {
        const std::string image = test::shellQuoted(test::fixture(c.image));
        const CliRun ours = test::runQuillon("ls " + image + " --volume " + std::to_string(c.volume) +
                                             " --recursive --bodyfile");
        ASSERT_EQ(ours.status, 0) << ours.err;
        const CliRun theirs = test::runShell("TZ=UTC fls -r -m / -o " + std::to_string(c.startSector) + " " + image);
        ASSERT_EQ(theirs.status, 0) << theirs.err;
        const auto ourLines = bodyLines(ours.out);
        std::size_t compared = 0;
        for (const auto& [name, fls] : bodyLines(theirs.out)) {
            // Folders' sizes are each kind's own; streams and $FILE_NAME copies are fls's.
            // Links name their target after " -> ", as fls does.
            if ((fls[3][2] != 'r' && fls[3][2] != 'l') || name.find(':') != std::string::npos ||
                name.find(" ($FILE_NAME)") != std::string::npos)
                continue;
            const auto found = ourLines.find(name);
            if (found == ourLines.end()) {
                const bool live = name.find(" (deleted") == std::string::npos;
                EXPECT_TRUE(!c.sameNames || !live || name.rfind("/$", 0) == 0) << c.image << ": " << name << " is missing";
                continue;
            }
            const auto& line = found->second;
            EXPECT_EQ(line[3][2], fls[3][2]) << name;
            for (const int column : {6, 7, 8}) EXPECT_EQ(line[column], fls[column]) << c.image << ": " << name;
            // Times a kind does not show (NTFS's record change, ext's creation) are 0.
            for (const int column : {9, 10})
                EXPECT_TRUE(line[column] == "0" || line[column] == fls[column]) << c.image << ": " << name;
            ++compared;
        }
        EXPECT_GT(compared, 100u) << c.image;
    }
}

TEST(BodyFile, MactimeBuildsATimelineFromIt) {
    if (!test::onPath("mactime")) GTEST_SKIP() << "mactime (sleuthkit) is not installed";
    test::TempFolder folder;
    const std::string body = test::shellQuoted(folder.path / "body.txt");
    const CliRun ours = test::runQuillon("ls " + test::shellQuoted(test::fixture("ntfs-files.vhd")) +
                                         " --volume 0 --recursive --bodyfile --prefix C: >" + body);
    ASSERT_EQ(ours.status, 0) << ours.err;
    const CliRun timeline = test::runShell("mactime -b " + body + " -d -z UTC");
    ASSERT_EQ(timeline.status, 0) << timeline.err;
    for (const char* row : {",m..b,r/rrwxrwxrwx,0,0,0,\"C:/Docs/readme.txt\"",
                            ",.a..,r/rrwxrwxrwx,0,0,0,\"C:/Docs/Projects/old-plan.txt (deleted)\""})
        EXPECT_NE(timeline.out.find(row), std::string::npos) << row << " in\n" << timeline.out.substr(0, 2000);
}

TEST(BodyFile, BadCombinationsAreUsageErrors) {
    const std::string image = test::shellQuoted(test::fixture("ntfs-files.vhd"));
    for (const char* flags : {"--bodyfile --json", "--prefix C:"}) {
        const CliRun run = test::runQuillon("ls " + image + " --volume 0 " + flags);
        EXPECT_EQ(run.status, 2) << flags;
        EXPECT_TRUE(run.out.empty()) << flags;
    }
}

}  // namespace
}  // namespace quillon
