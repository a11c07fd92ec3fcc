// The command line as a user runs it: outputs, exit statuses, and one clear line for bad input.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "support/FixtureImage.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

CliRun quillon(const std::string& arguments) {
    const auto errFile = std::filesystem::temp_directory_path() / ("quillon-cli-" + std::to_string(::getpid()) + ".err");
    const std::string command = std::string(QUILLON_CLI) + " " + arguments + " 2>'" + errFile.string() + "'";
    CliRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> chunk{};
    while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe)) run.out.append(chunk.data(), got);
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto err = test::readWholeFile(errFile);
    run.err.assign(err.begin(), err.end());
    std::filesystem::remove(errFile);
    return run;
}

std::string quoted(const std::filesystem::path& path) {
    std::string text = path.string();
    text.insert(text.begin(), '\'');
    text.push_back('\'');
    return text;
}

TEST(Cli, InfoShowsTheFooterFieldsOfAVhd) {
    const CliRun run = quillon("info " + quoted(test::fixture("mbr-basic.vhd")));
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* label : {"Format: VHD (dynamic)", "File Format Version: 65536", "Size of HDD: ", "Cylinder: ",
                              "Head: ", "Sector per track: ", "Virtual size: "})
        EXPECT_NE(run.out.find(label), std::string::npos) << label << " in\n" << run.out;
    EXPECT_TRUE(run.err.empty()) << "nothing on stderr when it is not a terminal";

    const CliRun raw = quillon("info " + quoted(test::fixture("mbr-gap.img")));
    EXPECT_EQ(raw.status, 0);
    EXPECT_NE(raw.out.find("Format: raw"), std::string::npos);
    EXPECT_EQ(raw.out.find("Cylinder:"), std::string::npos);
}

TEST(Cli, VolumesAsTableAndJson) {
    const CliRun table = quillon("volumes " + quoted(test::fixture("mbr-basic.vhd")));
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.rfind("VOLUME  FILE_SYSTEM  VOLUME_SIZE  START_SECTOR\n", 0), 0u) << table.out;
    EXPECT_NE(table.out.find("0       NTFS"), std::string::npos) << table.out;

    const CliRun json = quillon("volumes --json " + quoted(test::fixture("mbr-basic.vhd")));
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find(R"({"VOLUME": "0", "FILE_SYSTEM": "NTFS", "VOLUME_SIZE": ")"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"("START_SECTOR": 2048})"), std::string::npos) << json.out;

    const CliRun deep = quillon("volumes --deep --no-skip --end-sector 2048 --json " +
                             quoted(test::fixture("mbr-basic-nosector0.vhd")));
    EXPECT_EQ(deep.status, 0) << deep.err;
    EXPECT_NE(deep.out.find(R"("START_SECTOR": 2048)"), std::string::npos) << deep.out;
}

// The table fits but the blocks are gone: whatever was found is listed, and the
// status says the list is not to be trusted.
TEST(Cli, UnreadableSectorsFailTheScan) {
    test::TempDisk truncated = test::TempDisk::copyOf(test::fixture("mbr-basic.vhd"));
    truncated.resize(2000);
    const CliRun run = quillon("volumes " + quoted(truncated.path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "VOLUME  FILE_SYSTEM  VOLUME_SIZE  START_SECTOR\n");
}

TEST(Cli, HelpOnEveryCommand) {
    for (const char* command : {"--help", "info --help", "volumes --help"}) {
        const CliRun run = quillon(command);
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.out.rfind("usage: quillon", 0), 0u) << command;
    }
}

TEST(Cli, BadInputGetsOneLineAndANonZeroStatus) {
    test::TempDisk garbage = test::TempDisk::sparse(100);
    test::TempDisk truncated = test::TempDisk::copyOf(test::fixture("mbr-basic.vhd"));
    truncated.resize(1000);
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
        if (!arguments.empty()) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

}  // namespace
}  // namespace quillon
