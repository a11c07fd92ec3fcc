// The command line's commands; each returns the process exit status.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace quillon::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the image or the work failed
constexpr int kExitUsage = 2;    // the command line was wrong

int runInfo(const std::vector<std::string>& words);
int runVolumes(const std::vector<std::string>& words);
int runLs(const std::vector<std::string>& words);
int runRecover(const std::vector<std::string>& words);
int runSearch(const std::vector<std::string>& words);
int runEntries(const std::vector<std::string>& words);
int runExport(const std::vector<std::string>& words);
int runCarve(const std::vector<std::string>& words);
int runCatalog(const std::vector<std::string>& words);

// One line on stderr naming the problem and pointing at --help.
int usageError(const std::string& command, const std::string& problem);
// A command's help, its parts one after another on stdout; kExitOk.
int printHelp(std::initializer_list<const char*> parts);
// Makes the output folder where it is missing; false after saying it cannot be one.
bool makeOutputFolder(const std::filesystem::path& folder);

}  // namespace quillon::cli
