// The HFS+ engine through the command line, on a volume made by xorriso: the listing
// against The Sleuth Kit's, and every file saved with its content and time, in
// Standard and Deep mode.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "support/CliRun.h"
#include "support/FixtureImage.h"
#include "support/ParsedVolume.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::Listed;

std::string image() { return test::shellQuoted(test::fixture("hfs-files.vhd")) + " --gpt --volume 0"; }

// fls's listing without the volume's special files, which it shows in the root.
std::map<std::string, Listed> flsExpectation() {
    std::map<std::string, Listed> out;
    for (const auto& [path, listed] : test::flsListing("hfs-files.fls"))
        if (!std::set<std::string>{"$ExtentsFile", "$CatalogFile", "$BadBlockFile", "$AllocationFile", "$StartupFile",
                                   "$AttributesFile"}
                 .count(path))
            out[test::withBackslashes(path)] = listed;
    return out;
}

// "PATH<TAB>YYYY-MM-DD HH:MM:SS" lines of hfs-files.mtimes.
std::vector<std::pair<std::string, std::string>> expectedTimes() {
    std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / "hfs-files.mtimes");
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string line; std::getline(in, line);)
        out.emplace_back(line.substr(0, line.find('\t')), line.substr(line.find('\t') + 1));
    return out;
}

test::CliRun recoverAll(const fs::path& output, const std::string& mode) {
    return test::runQuillon("recover " + image() + " --mode " + mode + " --all --out " + test::shellQuoted(output));
}

TEST(HfsFixture, LsListsWhatTheSleuthKitLists) {
    const auto run = test::runQuillon("ls " + image() + " --recursive --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto ours = test::lsJsonListing(run.out);
    const auto theirs = flsExpectation();
    EXPECT_GT(theirs.size(), 3000u);
    test::expectSameListing(ours, theirs);
}

TEST(HfsFixture, StandardModeSavesEveryFileWithItsContentAndTime) {
    test::TempFolder output;
    const auto run = recoverAll(output.path, "standard");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" 0 failures"), std::string::npos) << run.out;
    const auto files = test::expectedFiles("hfs-files.files.sha256");
    EXPECT_GT(files.size(), 3000u);
    for (const auto& file : files) EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
    for (const auto& [path, time] : expectedTimes()) EXPECT_EQ(test::utcModified(output.path / path), time) << path;
}

// Deep mode puts folders under ORPHAN_ENTRY and files in the folder found before them,
// so each file is looked for by its name: it is there with its content and time.
TEST(HfsFixture, DeepModeSavesEveryFileWithItsContentAndTime) {
    test::TempFolder output;
    const auto run = recoverAll(output.path, "deep");
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, fs::path> saved;
    for (const auto& file : test::filesBelow(output.path))
        EXPECT_TRUE(saved.emplace(fs::path(file).filename(), output.path / file).second) << "one name, one file: " << file;
    const auto files = test::expectedFiles("hfs-files.files.sha256");
    EXPECT_EQ(saved.size(), files.size());
    for (const auto& file : files) {
        const auto found = saved.find(fs::path(file.path).filename());
        ASSERT_NE(found, saved.end()) << file.path;
        EXPECT_EQ(test::sha256Of(found->second), file.sha) << file.path;
    }
    for (const auto& [path, time] : expectedTimes()) {
        const auto found = saved.find(fs::path(path).filename());
        ASSERT_NE(found, saved.end()) << path;
        EXPECT_EQ(test::utcModified(found->second), time) << path;
    }
}

// hfs-extra: links listed with their targets and saved as links with their times,
// never followed; files macOS compressed listed with their size and saved decoded,
// but for the LZFSE one, which saving refuses.
TEST(HfsFixture, LinksAndCompressedFiles) {
    const std::string extra = test::shellQuoted(test::fixture("hfs-extra.vhd")) + " --gpt --volume 0";
    std::map<std::string, std::string> targets;
    std::vector<std::pair<std::string, std::string>> times;
    std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / "hfs-extra.links");
    for (std::string path, target, time; std::getline(in, path, '\t') && std::getline(in, target, '\t') &&
                                           std::getline(in, time);) {
        targets[test::withBackslashes(path)] = target;
        times.emplace_back(path, time);
    }
    const auto ls = test::runQuillon("ls " + extra + " --recursive --json");
    EXPECT_EQ(test::lsJsonLinks(ls.out), targets);
    EXPECT_NE(ls.out.find(R"("path": "compressed\\fork-zlib.bin", "type": "file", "deleted": false, "size": 236608,)"),
              std::string::npos) << ls.out;
    EXPECT_NE(ls.out.find(R"("path": "compressed\\lzfse.txt", "type": "file", "deleted": false, "size": 2600,)"),
              std::string::npos) << ls.out;

    test::TempFolder output;
    const auto run = test::runQuillon("recover " + extra + " --all --out " + test::shellQuoted(output.path));
    EXPECT_NE(run.out.find(" 1 failures"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("compressed/lzfse.txt: compressed with LZFSE, not supported"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(output.path / "compressed" / "lzfse.txt"));
    for (const auto& file : test::expectedFiles("hfs-extra.files.sha256"))
        EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
    for (const auto& [path, time] : times) {
        EXPECT_EQ(fs::read_symlink(output.path / path).string(), targets.at(test::withBackslashes(path))) << path;
        struct stat info {};
        ASSERT_EQ(::lstat((output.path / path).c_str(), &info), 0) << path;
        char text[32];
        std::tm utc{};
        ::gmtime_r(&info.st_mtime, &utc);
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
        EXPECT_EQ(time, text) << path;
    }
}

}  // namespace
}  // namespace quillon
