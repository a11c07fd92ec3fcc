// Runs the command-line program as a user would and keeps what it printed.
#pragma once

#include <filesystem>
#include <string>

namespace quillon::test {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `quillon ARGUMENTS` through the shell; ARGUMENTS is shell text.
CliRun quillon(const std::string& arguments);

// A path as one single-quoted shell word.
std::string quoted(const std::filesystem::path& path);

}  // namespace quillon::test
