// The VMDK descriptor: one setting or extent per line, '#' starting a comment line.
#include "disk/VmdkDescriptor.h"

#include <algorithm>
#include <charconv>

#include "disk/readWriteInterface.h"

namespace quillon {

namespace {

constexpr std::string_view kBlanks = " \t\r";

// Strips spaces, tabs and carriage returns from both ends, so CRLF lines parse like LF lines. Text
// that is all blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string_view unquoted(std::string_view text) {
    // Removes one pair of surrounding double quotes. A lone quote, or quotes on only one side,
    // stays.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// The next blank-separated word of `rest`, which moves past it.
std::string_view nextWord(std::string_view& rest) {
    rest = trimmed(rest);
    // With no blank left, the word runs to the end of `rest`. Empty input gives an empty word.
    const auto end = std::min(rest.find_first_of(kBlanks), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

bool parseSectors(std::string_view word, std::int64_t& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be a decimal count within [0, kMaxSectors]. A negative value or any
    // trailing character fails.
    return error == std::errc() && end == word.data() + word.size() && value >= 0 && value <= kMaxSectors;
}

bool isAccess(std::string_view word) { return word == "RW" || word == "RDONLY" || word == "NOACCESS"; }

// Reads the access mode, the size in sectors and the type, then an optional quoted file name and
// an optional offset. For example, `RW 2048 SPARSE "a.vmdk"` gives 2048 sectors, type SPARSE and
// file a.vmdk, with the offset left untouched.
bool parseExtent(std::string_view line, VmdkExtentLine& extent) {
    std::string_view rest = line;
    extent.access = nextWord(rest);
    if (!parseSectors(nextWord(rest), extent.sectors)) return false;
    extent.type = nextWord(rest);
    if (extent.type.empty()) return false;
    rest = trimmed(rest);
    if (rest.empty()) return true;
    // After the type, only a quoted file name may follow; an unquoted name fails the line.
    if (rest.front() != '"') return false;
    const auto close = rest.find('"', 1);
    if (close == std::string_view::npos) return false;
    extent.fileName = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    const std::string_view offset = nextWord(rest);
    // Any words after the offset are ignored.
    return offset.empty() || parseSectors(offset, extent.offset);
}

// Unknown keys are ignored, and a repeated key keeps its last value.
void takeSetting(VmdkDescriptor& descriptor, std::string_view key, std::string_view value) {
    const std::pair<std::string_view, std::string*> fields[] = {
        {"version", &descriptor.version},
        {"CID", &descriptor.cid},
        {"parentCID", &descriptor.parentCid},
        {"parentFileNameHint", &descriptor.parentFileNameHint},
        {"createType", &descriptor.createType},
        {"ddb.geometry.cylinders", &descriptor.cylinders},
        {"ddb.geometry.heads", &descriptor.heads},
        {"ddb.geometry.sectors", &descriptor.sectorsPerTrack},
    };
    for (const auto& [name, field] : fields)
        if (key == name) *field = value;
}

}  // namespace

std::optional<VmdkDescriptor> VmdkDescriptor::parse(std::string_view text, std::string& problem) {
    // Everything from the first NUL onward is ignored.
    text = text.substr(0, text.find('\0'));
    VmdkDescriptor descriptor;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        // Also skips the newline. The clamp makes a last line with no newline empty the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#') continue;

        std::string_view rest = line;
        // A line is an extent when its first word is an access mode; otherwise it is read as a
        // key=value setting.
        if (isAccess(nextWord(rest))) {
            VmdkExtentLine extent;
            if (!parseExtent(line, extent)) {
                problem = "its descriptor has a malformed extent line: " + std::string(line);
                return std::nullopt;
            }
            descriptor.extents.push_back(std::move(extent));
            continue;
        }
        const auto equals = line.find('=');
        // Lines that are neither an extent nor a setting are skipped silently.
        if (equals != std::string_view::npos)
            takeSetting(descriptor, trimmed(line.substr(0, equals)), unquoted(trimmed(line.substr(equals + 1))));
    }
    // createType is the only setting whose absence fails the parse.
    if (descriptor.createType.empty()) {
        problem = "its descriptor names no createType";
        return std::nullopt;
    }
    return descriptor;
}

std::int64_t VmdkDescriptor::totalSectors() const {
    std::int64_t total = 0;
    for (const VmdkExtentLine& extent : extents)
        if (__builtin_add_overflow(total, extent.sectors, &total) || total > kMaxSectors) return kMaxSectors;
    return total;
}

// An empty parentCID, or one equal in hex to ffffffff, means the image has no parent.
bool VmdkDescriptor::hasParent() const { return !parentCid.empty() && !sameVmdkCid(parentCid, "ffffffff"); }

bool sameVmdkCid(std::string_view a, std::string_view b) {
    const auto value = [](std::string_view text) -> std::optional<std::uint32_t> {
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return number;
    };
    const auto first = value(a);
    // When both CIDs parse as hex they compare by value, so "0000abcd" equals "abcd". When the
    // first does not parse, the two texts must match exactly.
    return first ? first == value(b) : a == b;
}

bool looksLikeVmdkDescriptor(ByteView head) {
    const std::string_view text = head.bytes(0, head.size());
    if (text.starts_with("# Disk DescriptorFile")) return true;
    const auto key = text.find("createType=");
    // Without the header line, "createType=" must appear before any NUL in the bytes, so binary
    // data that happens to contain that text is not taken as a descriptor.
    return key != std::string_view::npos && text.substr(0, key).find('\0') == std::string_view::npos;
}

}  // namespace quillon
