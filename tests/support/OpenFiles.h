// The files this process holds open, as the kernel lists them: how the readers are
// shown to open images for reading only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillon::test {

struct OpenFile {
    std::filesystem::path path;
    bool readOnly = false;
};

// Every handle of this process on a file in `folder`, sorted by path.
std::vector<OpenFile> filesOpenIn(const std::filesystem::path& folder);

}  // namespace quillon::test
