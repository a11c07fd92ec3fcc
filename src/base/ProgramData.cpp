// Where the files the programs ship with are found.
#include "base/ProgramData.h"

#include <system_error>
#include <vector>

namespace quillon {

std::filesystem::path programDataFile(const std::filesystem::path& name) {
    std::error_code error;
    // This link names the running program. When it cannot be read, only the installed data folder
    // is tried.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::filesystem::path> candidates;
    if (!error) {
        candidates.push_back(program.parent_path() / name);
        candidates.push_back(program.parent_path() / QUILLON_DATA_FROM_PROGRAM / name);
    }
    candidates.push_back(std::filesystem::path(QUILLON_INSTALLED_DATA) / name);
    for (const std::filesystem::path& candidate : candidates)
        if (std::filesystem::exists(candidate, error)) return candidate.lexically_normal();
    // When none exists, the result is the first candidate: beside the program, or the installed
    // path if the program's place is unknown.
    return candidates.front();
}

}  // namespace quillon
