// The quillon command line run as a user runs it, and what its outputs say.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ParsedVolume.h"
#include "support/TempFolder.h"

namespace quillon::test {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `quillon ARGUMENTS` through the shell, stdout and stderr kept apart.
CliRun runQuillon(const std::string& arguments);
// Runs any shell command line the same way.
CliRun runShell(const std::string& command);
// What a run of quillon cost: its peak resident memory and its time. Its output is
// dropped; a run past the time limit is killed.
struct MeasuredRun {
    int status = -1;
    bool killed = false;
    std::int64_t peakKiB = 0;
    double seconds = 0;
};
MeasuredRun runQuillonMeasured(const std::vector<std::string>& arguments, int timeLimitSeconds);
// Whether `program` is on the PATH (tests that need other tools skip without them).
bool onPath(const std::string& program);

// A path in single quotes for the shell.
std::string shellQuoted(const std::filesystem::path& path);

// The entries of `ls --json`, by path as printed ("Docs\\readme.txt").
std::map<std::string, Listed> lsJsonListing(const std::string& json);

// The symbolic links of `ls --json`, by path as printed, with their targets.
std::map<std::string, std::string> lsJsonLinks(const std::string& json);

// A "/"-joined path in the listing's spelling: "\\" between names.
std::string withBackslashes(std::string path);

// The UTC modification time of a file, "YYYY-MM-DD HH:MM:SS" as .mtimes gives it.
std::string utcModified(const std::filesystem::path& path);


}  // namespace quillon::test
