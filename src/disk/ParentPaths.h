// Where the parent of a layered image may be: the paths its child records, as
// written on the machine that made it, turned into the places to try here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillon {

// A path text written on another system as a path here: "\" separates, and the text
// ends at its first NUL.
std::filesystem::path foreignPath(std::string text);

// The places to try, gathered by kind and tried in this order: paths relative to the
// child's folder, absolute paths (only those absolute here: "C:/..." is not), then
// the recorded names in the child's folder.
class ParentPlaces {
public:
    explicit ParentPlaces(std::filesystem::path childFolder) : folder(std::move(childFolder)) {}

    void addRelative(const std::filesystem::path& path);
    void addAbsolute(const std::filesystem::path& path);
    void addName(const std::filesystem::path& path);

    std::vector<std::filesystem::path> inOrder() const;

private:
    std::filesystem::path folder;
    std::vector<std::filesystem::path> relative;
    std::vector<std::filesystem::path> absolute;
    std::vector<std::filesystem::path> names;
};

}  // namespace quillon
