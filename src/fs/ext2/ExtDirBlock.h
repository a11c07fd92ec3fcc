// The entries of one ext directory block: the live ones, and deleted ones whose bytes
// remain in the slack of an entry's length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

struct ExtDirEntry {
    std::uint32_t inode = 0;
    std::uint8_t fileType = 0;  // with the file-type feature: 1 file, 2 folder, ...
    std::string name;           // bytes as stored (UTF-8 by convention)
    bool deleted = false;       // found in slack
};

// `fileTypes`: the volume's names carry a file type and an 8-bit length; otherwise the
// length is 16 bits. Entries naming inode 0 or beyond `inodeCount` are not kept.
// `withSlack` false leaves slack alone (hash-index blocks keep binary data there).
std::vector<ExtDirEntry> parseExtDirBlock(ByteView block, bool fileTypes, std::uint32_t inodeCount,
                                          bool withSlack = true);

// Whether a block of a hash-indexed folder is an index node rather than entries: the
// folder's first block, or one whose first entry is empty and spans the block.
bool isExtIndexNode(ByteView block, std::uint64_t logicalBlock);

}  // namespace quillon
