// Turning recovered names into names the host can hold, without ever leaving the
// output folder, and keeping two entries of one folder that share a name.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace quillon {

// White space removed at both ends, as every saved name is.
std::u16string trimmed(std::u16string_view name);

// A single path component for the host: UTF-8, no "/" or NUL or control characters,
// never "." or "..", at most 255 bytes (the extension kept when shortening).
std::string safeHostName(std::u16string_view name);

// The names given out inside one output folder during one save: a second entry with
// the same name gets " (1)", " (2)", ... before its extension.
class FolderNames {
public:
    std::string claim(const std::string& name);

private:
    std::set<std::string> used;
};

// Creates `folder/name` (or a free variant of it) as a real folder, never through a
// symbolic link; returns the folder to write into, or empty on failure.
std::filesystem::path makeSubfolder(const std::filesystem::path& folder, const std::string& name, FolderNames& names);

// The path for a recovered file in `folder`: an existing regular file of that name is
// replaced, but a folder or link in the way gets a free variant of the name instead.
std::filesystem::path fileTarget(const std::filesystem::path& folder, const std::string& name, FolderNames& names);

}  // namespace quillon
