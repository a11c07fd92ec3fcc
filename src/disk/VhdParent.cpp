// Finding the image a differencing VHD was made from: the parent locators hold paths
// as Windows or a Mac wrote them; the dynamic header holds the parent's name.
#include "disk/VhdParent.h"

#include <algorithm>

#include "disk/ParentPaths.h"

namespace quillon {

namespace {

// Caps a locator's stored length before any buffer is allocated, so a damaged length field cannot
// demand an arbitrarily large read.
constexpr std::uint32_t kMaxLocatorBytes = 32768;

// Turns a UTF-16 locator or the parent name into a path. std::filesystem converts the UTF-16 to
// the native narrow encoding, and a conversion that throws yields an empty path, which callers
// treat as no path.
std::filesystem::path fromUtf16(const std::u16string& text) {
    try {
        return foreignPath(std::filesystem::path(text).string());
    } catch (const std::exception&) {
        return {};  // not valid UTF-16
    }
}

// "file://localhost/Users/a/b.vhd" or "file:///Users/a/b.vhd" as "/Users/a/b.vhd".
std::filesystem::path fromFileUrl(std::string text) {
    constexpr std::string_view kScheme = "file://";
    // Text that does not start with the file scheme gives an empty path rather than a guess.
    if (!text.starts_with(kScheme)) return {};
    text.erase(0, kScheme.size());
    // The host part comes before the first slash, and the path starts at that slash. For example,
    // "localhost/Users/a/b.vhd" keeps "/Users/a/b.vhd" and "/Users/a/b.vhd" keeps itself. With no
    // slash at all the result is empty.
    const auto slash = text.find('/');
    return slash == std::string::npos ? std::filesystem::path() : foreignPath(text.substr(slash));
}

std::filesystem::path locatorPath(const ImageFile& file, const VhdParentLocator& locator) {
    const auto size = static_cast<std::uint64_t>(file.size());
    // Rejects empty or oversized data and any range that runs past the file's end. The last test
    // is a subtraction so that dataOffset + dataLength cannot wrap.
    if (locator.dataLength == 0 || locator.dataLength > kMaxLocatorBytes || locator.dataOffset > size ||
        locator.dataLength > size - locator.dataOffset)
        return {};
    std::string bytes(locator.dataLength, '\0');
    // A short read counts as no path.
    if (file.readAt(static_cast<std::int64_t>(locator.dataOffset), bytes.data(), bytes.size()) != bytes.size()) return {};
    switch (locator.platform) {
        case VhdParentLocator::kRelativeUtf16:
        case VhdParentLocator::kAbsoluteUtf16: {
            // Halving the byte count drops an odd trailing byte. The text is then cut at its first
            // NUL, so trailing NULs in the stored field are not part of the path.
            std::u16string text = ByteView(bytes.data(), bytes.size()).utf16le(0, bytes.size() / 2);
            text.resize(std::min(text.find(u'\0'), text.size()));
            return fromUtf16(text);
        }
        case VhdParentLocator::kRelativeAnsi:
        case VhdParentLocator::kAbsoluteAnsi:
            return foreignPath(bytes);
        case VhdParentLocator::kFileUrl:
            return fromFileUrl(bytes);
        default:
            return {};
    }
}

bool isRelative(std::uint32_t platform) {
    return platform == VhdParentLocator::kRelativeUtf16 || platform == VhdParentLocator::kRelativeAnsi;
}

}  // namespace

std::vector<std::filesystem::path> vhdParentCandidates(const std::filesystem::path& child, const ImageFile& file,
                                                       const VhdDynamicHeader& header) {
    ParentPlaces places(child.parent_path());
    // Each locator contributes both its whole path and its file name, so the name alone can be
    // tried later in the child's folder.
    for (const VhdParentLocator& locator : header.locators) {
        const std::filesystem::path path = locatorPath(file, locator);
        // A Windows drive path ("C:/...") is absolute only where it was written.
        if (isRelative(locator.platform)) places.addRelative(path);
        else places.addAbsolute(path);
        places.addName(path);
    }
    // The dynamic header's parent name is added after every locator's.
    places.addName(fromUtf16(header.parentName));
    return places.inOrder();
}

std::string vhdParentName(const ImageFile& file, const VhdDynamicHeader& header) {
    std::filesystem::path name = fromUtf16(header.parentName).filename();
    // When the header gives no usable name, the first locator whose path has a non-empty file name
    // supplies it.
    for (const VhdParentLocator& locator : header.locators)
        if (name.empty()) name = locatorPath(file, locator).filename();
    // With no name from either source, the message falls back to generic wording.
    return name.empty() ? "its parent" : name.string();
}

std::optional<VhdFooter> vhdFooterOf(const std::filesystem::path& path, bool& atStart) {
    ImageFile file;
    if (!file.open(path) || file.size() < static_cast<std::int64_t>(VhdFooter::kSize)) return std::nullopt;
    std::array<std::uint8_t, VhdFooter::kSize> bytes{};
    // Tries offset 0 first and then the last 512 bytes. A copy that parses but lacks the cookie is
    // passed over, and a failed read at either place ends the search.
    for (const bool start : {true, false}) {
        const std::int64_t position = start ? 0 : file.size() - static_cast<std::int64_t>(bytes.size());
        if (file.readAt(position, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
        auto footer = VhdFooter::parse(ByteView(bytes.data(), bytes.size()));
        if (footer && footer->hasCookie) {
            atStart = start;
            return footer;
        }
    }
    return std::nullopt;
}

}  // namespace quillon
