// Where a file's logical blocks lie: from its classic block map (direct, single,
// double and triple indirect) or its extent tree of any depth. Holes are kept as holes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fs/ext2/ExtInode.h"

namespace quillon {

struct ExtRun {
    std::uint64_t logical = 0;   // first logical block
    std::uint64_t count = 0;
    std::uint64_t physical = 0;  // 0: a hole or an uninitialized extent, reads as zeros
};

// Reads one block of the volume; empty when it cannot.
using ExtBlockReader = std::function<std::vector<std::uint8_t>(std::uint64_t block)>;

// The runs of an inode, sorted by logical block, up to `blocksWanted` logical blocks.
// Block numbers at or beyond `blockCount` are treated as holes; indirect blocks and
// index nodes are read through `read`, each at most once.
std::vector<ExtRun> extBlockRuns(const ExtInode& inode, std::uint64_t blocksWanted, std::uint64_t blockCount,
                                 std::int64_t blockSize, const ExtBlockReader& read);

}  // namespace quillon
