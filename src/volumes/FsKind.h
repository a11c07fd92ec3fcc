// The file-system kinds a volume can be treated as, named by its FILE_SYSTEM text.
#pragma once

#include <string_view>

namespace quillon {

enum class FsKind {
    NTFS,
    FAT12,
    FAT16,
    FAT32,
    exFAT,
    Ext,
    HFSPlus,
    Raw,
    Unknown,
    // Texts no engine takes: a GPT partition's name, a custom row.
    Unparsable,
};

// Compares ignoring case, as every decision on a volume's kind does.
FsKind fsKindOf(std::string_view fileSystem);

}  // namespace quillon
