// Where the parent of a layered image may be.
#include "disk/ParentPaths.h"

#include <algorithm>

namespace quillon {

namespace {

// Skips empty paths and any path equal to one already listed, so the list keeps its
// first-insertion order.
void addOnce(std::vector<std::filesystem::path>& paths, const std::filesystem::path& path) {
    if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

}  // namespace

std::filesystem::path foreignPath(std::string text) {
    // The text ends at its first NUL; with none, find gives npos and the min keeps the whole text.
    text.resize(std::min(text.find('\0'), text.size()));
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(text);
}

void ParentPlaces::addRelative(const std::filesystem::path& path) {
    // Joined onto the child's folder and normalized, so "../base.vhd" from folder "/img/a" becomes
    // "/img/base.vhd".
    if (!path.empty()) addOnce(relative, (folder / path).lexically_normal());
}

void ParentPlaces::addAbsolute(const std::filesystem::path& path) {
    if (path.is_absolute()) addOnce(absolute, path);
}

void ParentPlaces::addName(const std::filesystem::path& path) {
    // Only the final name is kept, e.g. "C:/img/base.vhd" is tried as folder/"base.vhd".
    if (path.has_filename()) addOnce(names, folder / path.filename());
}

std::vector<std::filesystem::path> ParentPlaces::inOrder() const {
    std::vector<std::filesystem::path> all;
    // A path found in two groups is tried once, at its earlier place.
    for (const auto* group : {&relative, &absolute, &names})
        for (const auto& path : *group) addOnce(all, path);
    return all;
}

}  // namespace quillon
