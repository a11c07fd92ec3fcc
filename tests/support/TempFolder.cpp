/*
 * Gives each TempFolder a new, emptied folder under the system temporary folder, removed with its
 * contents on destruction, and lists what lies below a folder by its path inside it.
 */
#include "support/TempFolder.h"

#include <unistd.h>

namespace quillon::test {

namespace {

std::set<std::string> walk(const std::filesystem::path& folder, bool filesOnly) {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!filesOnly || entry.is_regular_file()) out.insert(entry.path().lexically_relative(folder).string());
    return out;
}

}  // namespace

TempFolder::TempFolder() {
    // The process id and a per-process counter keep names apart across parallel test processes and
    // successive folders; remove_all clears a leftover of the same name.
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("quillon-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder() { std::filesystem::remove_all(path); }

std::set<std::string> filesBelow(const std::filesystem::path& folder) { return walk(folder, true); }
std::set<std::string> entriesBelow(const std::filesystem::path& folder) { return walk(folder, false); }

}  // namespace quillon::test
