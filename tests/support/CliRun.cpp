// Runs the command-line program as a user would and keeps what it printed.
#include "support/CliRun.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "support/FixtureImage.h"

namespace quillon::test {

CliRun quillon(const std::string& arguments) {
    const auto errFile = std::filesystem::temp_directory_path() / ("quillon-cli-" + std::to_string(::getpid()) + ".err");
    const std::string command = std::string(QUILLON_CLI) + " " + arguments + " 2>'" + errFile.string() + "'";
    CliRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> chunk{};
    while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe)) run.out.append(chunk.data(), got);
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto err = readWholeFile(errFile);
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

}  // namespace quillon::test
