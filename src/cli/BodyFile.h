// Entries as lines of the body file that timeline tools read:
// MD5|name|inode|mode_as_string|UID|GID|size|atime|mtime|ctime|crtime
#pragma once

#include <string>

#include "fs/RecoveryEngine.h"
#include "volumes/FsKind.h"

namespace quillon::cli {

struct BodyFileStyle {
    // The volume's mount point, put before every path ("/", "/mnt/c", "C:").
    std::string prefix = "/";
    // Which of the engine's times is which column, and where permissions come from.
    FsKind kind = FsKind::Unknown;
};

// One line for the entry at `path` ("/"-separated below the volume, UTF-8). Times are
// Unix seconds, 0 where the kind keeps none; a deleted entry's name ends in
// " (deleted)"; a symbolic link (`linkTarget` given) is "l/l" and its name is
// followed by " -> " and the target. The engines keep no hash, owner or metadata
// address to show, so the MD5, inode, UID and GID columns are 0.
void appendBodyLine(std::string& out, const BodyFileStyle& style, const std::string& path, bool folder, bool deleted,
                    const EntryFacts& facts, const std::string* linkTarget = nullptr);

}  // namespace quillon::cli
