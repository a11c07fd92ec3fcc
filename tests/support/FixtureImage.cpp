// Access to the unpacked fixture images and what the fixture script recorded about them.
#include "support/FixtureImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <regex>
#include <sstream>

namespace quillon::test {

std::filesystem::path fixture(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(QUILLON_FIXTURE_DIR) / name;
    // EXPECT rather than ASSERT: a missing fixture fails the test but the path is still returned.
    EXPECT_TRUE(std::filesystem::exists(path)) << "missing fixture " << path;
    return path;
}

std::filesystem::path qemuRawDisk(const std::string& name) {
    // Runs a shell check for qemu-img on the PATH; without it the result is an empty path.
    if (std::system("command -v qemu-img >/dev/null 2>&1") != 0) return {};
    const std::filesystem::path derived = std::filesystem::path(QUILLON_FIXTURE_DIR).parent_path() / "fixtures-derived";
    std::filesystem::create_directories(derived);
    const std::filesystem::path raw = derived / (name + ".raw");
    // Converts only when no raw copy exists or it is older than the fixture, so one conversion
    // serves later runs.
    if (!std::filesystem::exists(raw) ||
        std::filesystem::last_write_time(raw) < std::filesystem::last_write_time(fixture(name))) {
        // Converting into a file named with this process's id and renaming it afterwards keeps
        // parallel test processes from seeing a half-written raw disk.
        const std::filesystem::path part = derived / (name + ".raw." + std::to_string(::getpid()) + ".part");
        // Named explicitly: qemu-img would probe a fixed VHD as raw.
        const std::string extension = fixture(name).extension().string();
        // Format from the extension: ".vhd" becomes "vpc", ".qcow2" becomes "qcow2" and the other
        // listed ones likewise; anything else is treated as raw.
        std::string format = "raw";
        if (extension == ".vhd") format = "vpc";
        for (const char* named : {".vdi", ".vmdk", ".vhdx", ".qcow2"})
            if (extension == named) format = extension.substr(1);
        const std::string command = "qemu-img convert -f " + format + " -O raw '" + fixture(name).string() + "' '" +
                                    part.string() + "'";
        if (std::system(command.c_str()) != 0) return {};
        std::filesystem::rename(part, raw);
    }
    return raw;
}

std::vector<ExpectedPartition> expectedPartitions(const std::string& disk) {
    std::ifstream in(std::filesystem::path(QUILLON_EXPECT_DIR) / (disk + ".sfdisk"));
    EXPECT_TRUE(in.good()) << "missing expectation for " << disk;
    std::vector<ExpectedPartition> partitions;
    // For "disk.img1 : start= 2048, size= 4096, type=83" the lazy prefix stops before the digits
    // ahead of the colon, giving partition 1; lines without "start=" are skipped.
    const std::regex line(R"(^\S*?(\d+)\s*:\s*(.*)$)");
    const std::regex field(R"((\w+)=\s*("[^"]*"|[^,]+))");
    std::string text;
    while (std::getline(in, text)) {
        std::smatch match;
        if (!std::regex_match(text, match, line) || text.find("start=") == std::string::npos) continue;
        ExpectedPartition partition;
        partition.number = std::stoi(match[1]);
        const std::string fields = match[2];
        for (std::sregex_iterator it(fields.begin(), fields.end(), field), end; it != end; ++it) {
            const std::string key = (*it)[1];
            std::string value = (*it)[2];
            // Quoted values such as name="Basic data" lose their quotes.
            if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
            if (key == "start") partition.start = std::stoll(value);
            if (key == "size") partition.size = std::stoll(value);
            if (key == "type") partition.type = value;
            if (key == "name") partition.name = value;
        }
        partitions.push_back(partition);
    }
    return partitions;
}

std::string expectedDiskSha256(const std::string& disk) {
    std::ifstream in(std::filesystem::path(QUILLON_EXPECT_DIR) / "containers.sha256");
    std::string hash;
    std::string name;
    // Reads "hash name" pairs as sha256sum writes them and returns the first hash whose name
    // matches; if none matches a failure is recorded and the result is empty.
    while (in >> hash >> name)
        if (name == disk) return hash;
    ADD_FAILURE() << "no hash for " << disk << " in containers.sha256";
    return {};
}

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Empty when the file cannot be opened.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quillon::test
