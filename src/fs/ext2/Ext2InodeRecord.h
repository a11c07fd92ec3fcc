// One named inode of an ext volume (or a deleted name left in a directory), linked
// into the folder tree by record keys.
#pragma once

#include <cstdint>
#include <string>

#include "fs/RecordLinks.h"

namespace quillon {

struct Ext2InodeRecord {
    std::size_t nameStart = 0;      // where the name is in the engine's text of all names
    std::uint32_t nameLength = 0;
    std::uint16_t mode = 0;
    bool deleted = false;           // a name found in a directory's slack or a removed folder
    bool inodeReused = false;       // removed name whose inode now belongs to a live file
    std::int64_t key = -1;          // the record's own key
    std::int64_t inodeIndex = -1;   // the inode's 0-based index (inode number - 1)
    std::int64_t parent = -1;       // the parent folder's key
    std::uint64_t size = 0;
    RecordRef firstChild = kNoRecord;  // keys
    RecordRef nextSibling = kNoRecord;

    bool isFolder() const { return (mode & 0xF000) == 0x4000; }
    bool isFile() const { return (mode & 0xF000) == 0x8000; }
    bool isLink() const { return (mode & 0xF000) == 0xA000; }
};

}  // namespace quillon
