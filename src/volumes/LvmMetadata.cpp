// The metadata text of an LVM2 volume group, read as data.
#include "volumes/LvmMetadata.h"

#include <algorithm>
#include <cctype>

namespace quillon {

namespace {

// Caps one bracketed list. readValues fails before reading a value once the list already holds
// 65536, so a 65537th value makes the whole parse fail.
constexpr std::size_t kMostValues = 1 << 16;  // in one list

// A recursive-descent reader over `text`, with `at` as the shared cursor. Any method that returns
// false leaves the cursor where it stopped, and LvmConfigSection::parse then drops the whole text.
class ConfigReader {
public:
    explicit ConfigReader(std::string_view text) : text(text) {}

    // Assignments and sections up to `}` (nested) or the end of the text (top level).
    bool readBody(LvmConfigSection& section, int depth) {
        // The end of the text succeeds only at the top level, so an unclosed section fails. A `}`
        // succeeds only inside a section, so a stray one at the top fails.
        for (;;) {
            skipBlanks();
            if (at == text.size()) return depth == 0;
            if (text[at] == '}') {
                ++at;
                return depth > 0;
            }
            std::string name = readName();
            // A name needs at least one name character, so text that starts with `=`, `"` or `[`
            // where a name belongs fails here.
            if (name.empty()) return false;
            skipBlanks();
            if (at < text.size() && text[at] == '{') {
                ++at;
                // The top is depth 0, so sections nest at most 16 deep below it. This bounds the
                // recursion of readBody on hostile text.
                if (depth + 1 > LvmConfigSection::kDeepestNesting) return false;
                LvmConfigSection child;
                child.name = std::move(name);
                if (!readBody(child, depth + 1)) return false;
                section.sections.push_back(std::move(child));
            } else if (at < text.size() && text[at] == '=') {
                ++at;
                std::vector<LvmConfigValue> values;
                if (!readValues(values)) return false;
                // A repeated key is kept twice; find and its callers see only the first.
                section.values.emplace_back(std::move(name), std::move(values));
            } else {
                return false;
            }
        }
    }

private:
    static bool isNameCharacter(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '+' || c == '-';
    }

    void skipBlanks() {
        while (at < text.size()) {
            // A comment runs to the end of its line; the newline is then skipped as a blank.
            if (text[at] == '#') {
                while (at < text.size() && text[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(text[at]))) {
                ++at;
            } else {
                return;
            }
        }
    }

    std::string readName() {
        const std::size_t start = at;
        while (at < text.size() && isNameCharacter(text[at])) ++at;
        return std::string(text.substr(start, at - start));
    }

    bool readValues(std::vector<LvmConfigValue>& values) {
        skipBlanks();
        // A bare value becomes a list of one. That is why number() and text() accept both `key =
        // 5` and `key = [5]`.
        if (at >= text.size() || text[at] != '[') {
            LvmConfigValue value;
            if (!readValue(value)) return false;
            values.push_back(std::move(value));
            return true;
        }
        ++at;
        for (;;) {
            skipBlanks();
            if (at < text.size() && text[at] == ']') {
                ++at;
                return true;
            }
            LvmConfigValue value;
            // Commas are optional and a trailing one is allowed: `[1 2]`, `[1, 2]` and `[1, 2,]`
            // all parse. `[1,,2]` fails, because the second comma reaches readNumber, which finds
            // no digit.
            if (values.size() == kMostValues || !readValue(value)) return false;
            values.push_back(std::move(value));
            skipBlanks();
            if (at < text.size() && text[at] == ',') ++at;
        }
    }

    bool readValue(LvmConfigValue& value) {
        skipBlanks();
        if (at >= text.size()) return false;
        if (text[at] == '"') return readString(value);
        // Anything that is not a quote must be a number. A bare word such as `abc` fails in
        // readNumber.
        return readNumber(value);
    }

    // A backslash keeps the character after it, quotes included.
    bool readString(LvmConfigValue& value) {
        value.isText = true;
        for (++at; at < text.size(); ++at) {
            char c = text[at];
            if (c == '"') {
                ++at;
                return true;
            }
            if (c == '\\') {
                // A backslash as the last character of the text fails, like an unclosed quote does
                // below.
                if (++at == text.size()) return false;
                c = text[at];
            }
            value.text += c;
        }
        return false;
    }

    // Whole numbers; a fraction (a float setting) is read and dropped.
    bool readNumber(LvmConfigValue& value) {
        // The magnitude is built as a positive value with overflow checks. 9223372036854775808
        // fails, and so does its negative, even though that value fits in int64.
        const bool negative = text[at] == '-';
        if (negative) ++at;
        const std::size_t start = at;
        std::int64_t number = 0;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
            if (__builtin_mul_overflow(number, 10, &number) || __builtin_add_overflow(number, text[at] - '0', &number))
                return false;
        // Fails on a lone `-` or a non-digit.
        if (at == start) return false;
        if (at < text.size() && text[at] == '.')
            for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));) ++at;
        // `4.5` reads as 4 and `-0.5` as 0. Negating cannot overflow, because the magnitude is at
        // most INT64_MAX.
        value.number = negative ? -number : number;
        return true;
    }

    std::string_view text;
    std::size_t at = 0;
};

// Matches only a text value equal to `flag`; numbers in the list are ignored.
bool hasFlag(const LvmConfigSection& section, std::string_view key, std::string_view flag) {
    const auto* values = section.find(key);
    return values && std::any_of(values->begin(), values->end(),
                                 [flag](const LvmConfigValue& value) { return value.isText && value.text == flag; });
}

std::optional<LvmPhysicalVolume> readPhysicalVolume(const LvmConfigSection& section) {
    LvmPhysicalVolume pv;
    pv.name = section.name;
    pv.id = withoutDashes(section.text("id").value_or(""));
    // A missing key falls back to -1, so a missing pe_start or pe_count and a negative stored one
    // are both rejected. An id made only of dashes is empty after withoutDashes and is rejected
    // too.
    pv.firstExtentSector = section.number("pe_start").value_or(-1);
    pv.extentCount = section.number("pe_count").value_or(-1);
    if (pv.id.empty() || pv.firstExtentSector < 0 || pv.extentCount < 0) return std::nullopt;
    return pv;
}

// "stripes" lists each stripe as a volume name and its first extent there.
std::optional<LvmSegment> readSegment(const LvmConfigSection& section) {
    LvmSegment segment;
    // Missing keys fall back to -1, and extent_count must be at least 1. stripe_size defaults to 0
    // and cow_store to empty, because most segment types lack them.
    segment.firstExtent = section.number("start_extent").value_or(-1);
    segment.extentCount = section.number("extent_count").value_or(-1);
    segment.type = section.text("type").value_or("");
    segment.stripeSectors = section.number("stripe_size").value_or(0);
    segment.copyOnWriteStore = section.text("cow_store").value_or("");
    if (segment.firstExtent < 0 || segment.extentCount <= 0 || segment.type.empty()) return std::nullopt;
    if (const auto* stripes = section.find("stripes")) {
        // `stripes` alternates names and extents. `["pv0", 0, "pv1", 512]` gives two stripes. An
        // odd length, more than 128 pairs, or a pair of the wrong kinds rejects the whole segment.
        if (stripes->size() % 2 != 0 || stripes->size() / 2 > LvmVolumeGroup::kMostStripes) return std::nullopt;
        for (std::size_t i = 0; i < stripes->size(); i += 2) {
            const LvmConfigValue& pv = (*stripes)[i];
            const LvmConfigValue& extent = (*stripes)[i + 1];
            if (!pv.isText || extent.isText || extent.number < 0) return std::nullopt;
            segment.stripes.push_back({pv.text, extent.number});
        }
    }
    return segment;
}

LvmLogicalVolume readLogicalVolume(const LvmConfigSection& section) {
    LvmLogicalVolume lv;
    lv.name = section.name;
    lv.visible = hasFlag(section, "status", "VISIBLE");
    for (const LvmConfigSection& child : section.sections) {
        // A prefix test: only children named like "segment1" are segments, and other child
        // sections are skipped.
        if (child.name.rfind("segment", 0) != 0) continue;
        auto segment = readSegment(child);
        // A bad segment, or one past 4096, marks the volume damaged. The segments read so far are
        // kept, and the group still parses.
        if (!segment || lv.segments.size() == LvmVolumeGroup::kMostSegments) {
            lv.damaged = true;
            break;
        }
        lv.segments.push_back(std::move(*segment));
    }
    // Orders the segments by their start in the logical volume, whatever their order in the text.
    std::sort(lv.segments.begin(), lv.segments.end(),
              [](const LvmSegment& a, const LvmSegment& b) { return a.firstExtent < b.firstExtent; });
    return lv;
}

}  // namespace

std::string withoutDashes(std::string id) {
    std::erase(id, '-');
    return id;
}

const std::vector<LvmConfigValue>* LvmConfigSection::find(std::string_view key) const {
    // A linear search that returns the first entry for a repeated key.
    for (const auto& [name, list] : values)
        if (name == key) return &list;
    return nullptr;
}

std::optional<std::int64_t> LvmConfigSection::number(std::string_view key) const {
    const auto* list = find(key);
    // Requires exactly one numeric value. `[1, 2]` or `"5"` gives nullopt, and so does a missing
    // key; callers turn that into their fallbacks.
    if (!list || list->size() != 1 || list->front().isText) return std::nullopt;
    return list->front().number;
}

std::optional<std::string> LvmConfigSection::text(std::string_view key) const {
    const auto* list = find(key);
    if (!list || list->size() != 1 || !list->front().isText) return std::nullopt;
    return list->front().text;
}

const LvmConfigSection* LvmConfigSection::section(std::string_view key) const {
    for (const LvmConfigSection& child : sections)
        if (child.name == key) return &child;
    return nullptr;
}

std::optional<LvmConfigSection> LvmConfigSection::parse(std::string_view text) {
    // The text ends at its first NUL, where the buffer's padding begins.
    text = text.substr(0, text.find('\0'));
    if (text.size() > kLargestText) return std::nullopt;
    LvmConfigSection top;
    // Depth 0 succeeds only when the reader has consumed the text to its end.
    if (!ConfigReader(text).readBody(top, 0)) return std::nullopt;
    return top;
}

// Looks up the group's own name ("pv0"), not the id.
const LvmPhysicalVolume* LvmVolumeGroup::physicalVolume(std::string_view wanted) const {
    for (const LvmPhysicalVolume& pv : physicalVolumes)
        if (pv.name == wanted) return &pv;
    return nullptr;
}

// Searches every segment of every logical volume for a snapshot whose cow_store names this one.
bool LvmVolumeGroup::isSnapshotStore(std::string_view logicalVolume) const {
    for (const LvmLogicalVolume& lv : logicalVolumes)
        for (const LvmSegment& segment : lv.segments)
            if (segment.type == "snapshot" && segment.copyOnWriteStore == logicalVolume) return true;
    return false;
}

// The group is the top-level section that holds the physical volumes.
std::optional<LvmVolumeGroup> LvmVolumeGroup::parse(std::string_view text) {
    const auto top = LvmConfigSection::parse(text);
    if (!top) return std::nullopt;
    // Other top-level entries, such as plain assignments or sections without physical_volumes, are
    // passed over.
    const auto found = std::find_if(top->sections.begin(), top->sections.end(),
                                    [](const LvmConfigSection& s) { return s.section("physical_volumes") != nullptr; });
    if (found == top->sections.end()) return std::nullopt;
    LvmVolumeGroup group;
    group.name = found->name;
    group.sequence = found->number("seqno").value_or(0);
    group.extentSectors = found->number("extent_size").value_or(0);
    // Without a positive extent size, extents could not be turned into sectors, so the group is
    // rejected.
    if (group.extentSectors <= 0) return std::nullopt;
    for (const LvmConfigSection& section : found->section("physical_volumes")->sections) {
        auto pv = readPhysicalVolume(section);
        // Unlike a logical volume, one unreadable physical volume, or one past 4096, rejects the
        // whole group.
        if (!pv || group.physicalVolumes.size() == kMostVolumes) return std::nullopt;
        group.physicalVolumes.push_back(std::move(*pv));
    }
    // logical_volumes is optional; without it the group has no logical volumes.
    if (const LvmConfigSection* volumes = found->section("logical_volumes")) {
        for (const LvmConfigSection& section : volumes->sections) {
            if (group.logicalVolumes.size() == kMostVolumes) return std::nullopt;
            group.logicalVolumes.push_back(readLogicalVolume(section));
        }
    }
    return group;
}

}  // namespace quillon
