/*
 * Lists this process's handles from /proc/self/fd, keeps those pointing directly into one folder,
 * and reads each one's access mode from /proc/self/fdinfo.
 */
#include "support/OpenFiles.h"

#include <fcntl.h>

#include <algorithm>
#include <fstream>

namespace quillon::test {

namespace {

// The access mode the kernel records for a handle (the octal "flags:" line).
bool openedReadOnly(const std::string& handle) {
    std::ifstream info("/proc/self/fdinfo/" + handle);
    std::string key;
    std::string flags;
    while (info >> key >> flags && key != "flags:") {}
    // The flags value is octal; masking with O_ACCMODE ignores extra flags such as O_CLOEXEC, so a
    // handle opened with O_RDONLY | O_CLOEXEC still counts as read-only.
    return key == "flags:" && (std::stoi(flags, nullptr, 8) & O_ACCMODE) == O_RDONLY;
}

}  // namespace

std::vector<OpenFile> filesOpenIn(const std::filesystem::path& folder) {
    // Canonical form, because the kernel reports each handle's fully resolved target.
    const std::filesystem::path wanted = std::filesystem::canonical(folder);
    std::vector<OpenFile> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        // Only files directly in the folder count; handles whose link cannot be read are skipped.
        if (error || target.parent_path() != wanted) continue;
        open.push_back({target, openedReadOnly(entry.path().filename().string())});
    }
    std::sort(open.begin(), open.end(), [](const OpenFile& a, const OpenFile& b) { return a.path < b.path; });
    return open;
}

}  // namespace quillon::test
