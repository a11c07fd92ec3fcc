// Scratch folders for what a test writes, and the walk over what it wrote.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace quillon::test {

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path path;
};

// Every regular file below `folder`, by its path inside it.
std::set<std::string> filesBelow(const std::filesystem::path& folder);
// Every file and folder below `folder`, by its path inside it.
std::set<std::string> entriesBelow(const std::filesystem::path& folder);

}  // namespace quillon::test
