// The attribute letters of each kind: each set flag adds its text, in the kind's order.
#include "fs/AttributeText.h"

#include <utility>

namespace quillon {

namespace {

using FlagText = std::pair<std::uint32_t, const char*>;

// Texts are appended in the table's order, not by bit value, and bits with no entry add nothing;
// flags 0 give an empty string.
template <std::size_t N>
std::string flagsText(std::uint32_t flags, const FlagText (&order)[N]) {
    std::string text;
    for (const auto& [bit, letters] : order)
        if (flags & bit) text += letters;
    return text;
}

// 0x0200 ("-S") comes before 0x0020 ("-A"), so flags 0x0221 give "-R-S-A".
constexpr FlagText kNtfsFlags[] = {{0x0001, "-R"}, {0x0002, "-H"}, {0x0200, "-S"},
                                   {0x0020, "-A"}, {0x0800, "-C"}, {0x4000, "-E"}};
constexpr FlagText kFatFlags[] = {{0x01, "-R"}, {0x02, "-H"}, {0x04, "-S"}, {0x20, "-A"}};
// Mode bits go from the lowest (other) up to the highest (user): mode 0x1A4 gives "-OR-GR-UW-UR".
constexpr FlagText kExt2Modes[] = {{0x001, "-OE"}, {0x002, "-OW"}, {0x004, "-OR"}, {0x008, "-GE"}, {0x010, "-GW"},
                                   {0x020, "-GR"}, {0x040, "-UE"}, {0x080, "-UW"}, {0x100, "-UR"}};
// The owner bits 0x040 to 0x100 come first, then the others and the group: mode 0x1C4 gives
// "-Owner:X-Owner:W-Owner:R-OR".
constexpr FlagText kHfsModes[] = {{0x040, "-Owner:X"}, {0x080, "-Owner:W"}, {0x100, "-Owner:R"},
                                  {0x001, "-OX"},      {0x002, "-OW"},      {0x004, "-OR"},
                                  {0x008, "-GX"},      {0x010, "-GW"},      {0x020, "-GR"}};

}  // namespace

std::string ntfsAttributeText(std::uint32_t flags) { return flagsText(flags, kNtfsFlags); }
std::string fatAttributeText(std::uint32_t flags) { return flagsText(flags, kFatFlags); }
std::string ext2PermissionText(std::uint32_t mode) { return flagsText(mode, kExt2Modes); }
std::string hfsPermissionText(std::uint32_t mode) { return flagsText(mode, kHfsModes); }

}  // namespace quillon
