// Turning recovered names into names the host can hold.
#include "results/SafeName.h"

#include <sys/stat.h>

#include "base/NameCodec.h"

namespace quillon {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

// Only these ASCII blanks are trimmed; other Unicode spaces stay in the name.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string cutUtf8(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string withSuffix(const std::string& name, const std::string& suffix) {
    const auto dot = name.rfind('.');
    // An extension is the last dot, not at position 0, with at most 16 bytes counted from the dot,
    // so ".profile" is all stem. Only the stem is shortened: a 300-byte name ending ".jpg" with
    // suffix " (1)" keeps 255 - 4 - 4 = 247 stem bytes, 255 in all.
    const bool hasExtension = dot != std::string::npos && dot > 0 && name.size() - dot <= 16;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    return cutUtf8(stem, kMaxNameBytes - suffix.size() - extension.size()) + suffix + extension;
}

}  // namespace

std::u16string trimmed(std::u16string_view name) {
    std::size_t begin = 0;
    std::size_t end = name.size();
    while (begin < end && isBlank(name[begin])) ++begin;
    while (end > begin && isBlank(name[end - 1])) --end;
    return std::u16string(name.substr(begin, end - begin));
}

std::string safeHostName(std::u16string_view name) {
    std::string text = utf16ToUtf8(name);
    // Bytes of 0x80 and up are left alone, so multibyte UTF-8 characters survive. Only "/", the
    // controls (NUL included) and DEL become "_".
    for (char& c : text)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    if (text.empty()) text = "_";
    if (text == ".") text = "_";
    if (text == "..") text = "__";
    return text.size() > kMaxNameBytes ? withSuffix(text, "") : text;
}

std::string FolderNames::claim(const std::string& name) {
    std::string candidate = name;
    // The number restarts at 1 on every call and skips taken names. Claiming "a.txt" three times
    // gives "a.txt", "a (1).txt", "a (2).txt".
    for (int n = 1; used.count(candidate); ++n) candidate = withSuffix(name, " (" + std::to_string(n) + ")");
    used.insert(candidate);
    return candidate;
}

std::filesystem::path makeSubfolder(const std::filesystem::path& folder, const std::string& name, FolderNames& names) {
    std::string candidate = names.claim(name);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path path = folder / candidate;
        struct stat info {};
        // lstat does not follow links, so a symbolic link to a folder is not S_ISDIR and gets a
        // new variant instead of being entered. Any mkdir failure returns empty at once.
        if (::lstat(path.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) return path;  // an existing folder is reused
        } else if (::mkdir(path.c_str(), 0755) == 0) {
            return path;
        } else {
            return {};
        }
        // A file or link already has the name: take the next free variant.
        candidate = names.claim(name);
    }
    return {};
}

std::filesystem::path fileTarget(const std::filesystem::path& folder, const std::string& name, FolderNames& names) {
    std::filesystem::path path = folder / names.claim(name);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        struct stat info {};
        // Nothing being there, or a regular file to overwrite, ends the search. After 1000 taken
        // variants the last path is returned anyway.
        if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return path;
        path = folder / names.claim(name);
    }
    return path;
}

}  // namespace quillon
