// The file-system kinds a volume can be treated as, named by its FILE_SYSTEM text.
#include "volumes/FsKind.h"

#include <array>
#include <cctype>

namespace quillon {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char keep std::tolower defined for bytes above 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct KindText {
    std::string_view text;
    FsKind kind;
};

// Searched in order, and the first match wins; since case is ignored, "FAT" matches the "fat"
// entry and gives FAT16, and "FAT64" is read as exFAT.
constexpr std::array kKindTexts{
    KindText{"NTFS", FsKind::NTFS},      KindText{"FAT16", FsKind::FAT16}, KindText{"fat", FsKind::FAT16},
    KindText{"FAT32", FsKind::FAT32},    KindText{"FAT64", FsKind::exFAT}, KindText{"exFAT", FsKind::exFAT},
    KindText{"extX", FsKind::Ext},       KindText{"HFS+", FsKind::HFSPlus}, KindText{"RAW", FsKind::Raw},
    KindText{"Unknown", FsKind::Unknown},
    KindText{"FAT12", FsKind::FAT12},
};

}  // namespace

FsKind fsKindOf(std::string_view fileSystem) {
    for (const KindText& entry : kKindTexts)
        if (equalsIgnoringCase(entry.text, fileSystem)) return entry.kind;
    // Any text that is not in the table, such as "ext4", gives Unparsable.
    return FsKind::Unparsable;
}

}  // namespace quillon
