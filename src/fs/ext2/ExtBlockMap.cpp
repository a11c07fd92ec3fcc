// Where a file's logical blocks lie: block map or extent tree.
#include "fs/ext2/ExtBlockMap.h"

#include <algorithm>
#include <unordered_set>

#include "base/ByteView.h"

namespace quillon {

namespace {

// The value the first 16 bits of an extent node must hold; a node without it contributes no runs.
constexpr std::uint16_t kExtentMagic = 0xF30A;
// Index nodes deeper than this are dropped together with every extent below them.
constexpr int kMaxDepth = 5;

// Collects runs clipped to the first `wanted` logical blocks. Each added run is merged into the
// previous one when it starts right where that one ends and either both are holes or its physical
// block directly follows.
class RunBuilder {
public:
    RunBuilder(std::uint64_t wanted, std::uint64_t blockCount) : wanted(wanted), blockCount(blockCount) {}

    void add(std::uint64_t logical, std::uint64_t count, std::uint64_t physical) {
        if (logical >= wanted || count == 0) return;
        count = std::min(count, wanted - logical);
        // A run whose physical range would leave the volume becomes a hole. It is written as a
        // subtraction so that physical + count cannot overflow.
        if (physical != 0 && (physical >= blockCount || count > blockCount - physical)) physical = 0;
        if (!runs.empty()) {
            ExtRun& last = runs.back();
            // Example: with last run {0, 4, 100}, add(4, 2, 104) gives {0, 6, 100}, while add(4,
            // 2, 200) starts a new run.
            const bool adjacent = last.logical + last.count == logical;
            const bool bothHoles = last.physical == 0 && physical == 0;
            const bool follows = last.physical != 0 && physical == last.physical + last.count;
            if (adjacent && (bothHoles || follows)) {
                last.count += count;
                return;
            }
        }
        runs.push_back({logical, count, physical});
    }
    bool full(std::uint64_t logical) const { return logical >= wanted; }
    std::vector<ExtRun> take() {
        // Merging only looks at the previous add. Extent entries may come in any order, so the
        // runs are sorted before they are returned.
        std::sort(runs.begin(), runs.end(), [](const ExtRun& a, const ExtRun& b) { return a.logical < b.logical; });
        return std::move(runs);
    }

private:
    std::uint64_t wanted;
    std::uint64_t blockCount;
    std::vector<ExtRun> runs;
};

// A block of 32-bit block numbers at `level` (0: data blocks) covering logical blocks
// from `logical` on; returns how many logical blocks one entry of this level spans.
void walkIndirect(std::uint64_t block, int level, std::uint64_t logical, std::uint64_t perBlock, RunBuilder& runs,
                  const ExtBlockReader& read, std::unordered_set<std::uint64_t>& seen, std::uint64_t blockCount) {
    // Logical blocks one entry covers. With 4096-byte blocks perBlock is 1024, so a level-1 entry
    // spans 1024 blocks.
    std::uint64_t span = 1;
    for (int i = 0; i < level; ++i) span *= perBlock;
    if (runs.full(logical)) return;
    // `seen` stops loops and repeated blocks: a block met a second time is skipped, and its range
    // gets no runs at all.
    if (block == 0 || block >= blockCount || !seen.insert(block).second) return;  // a hole, or nonsense
    const std::vector<std::uint8_t> bytes = read(block);
    const ByteView words(bytes.data(), bytes.size());
    // has() stops the loop early when `read` returned a short or empty buffer.
    for (std::uint64_t i = 0; i < perBlock && words.has(i * 4, 4); ++i) {
        const std::uint64_t at = logical + i * span;
        if (runs.full(at)) return;
        const std::uint32_t entry = words.le32(i * 4);
        if (level == 0) {
            // A zero entry becomes a one-block hole run.
            runs.add(at, 1, entry);
        } else if (entry != 0) {
            walkIndirect(entry, level - 1, at, perBlock, runs, read, seen, blockCount);
        }
    }
}

void walkExtentNode(ByteView node, int depth, RunBuilder& runs, const ExtBlockReader& read,
                    std::unordered_set<std::uint64_t>& seen, std::uint64_t blockCount) {
    if (node.le16(0) != kExtentMagic || depth > kMaxDepth) return;
    const std::uint16_t entries = node.le16(2);
    const std::uint16_t nodeDepth = node.le16(6);
    // Entries are 12 bytes each after a 12-byte header; the loop stops at the header's count or at
    // the end of the node, whichever comes first.
    for (std::size_t i = 0; i < entries && node.has(12 + i * 12, 12); ++i) {
        const ByteView entry = node.sub(12 + i * 12, 12);
        if (nodeDepth == 0) {
            // Example: a length of 32770 is an uninitialized extent of 2 blocks, while exactly
            // 32768 counts as written.
            std::uint32_t length = entry.le16(4);
            // Lengths above 32768 mark an extent allocated but never written: zeros.
            const bool uninitialized = length > 32768;
            if (uninitialized) length -= 32768;
            // In a leaf, the start block's high 16 bits are at 6 and its low 32 bits at 8.
            const std::uint64_t start = (std::uint64_t{entry.le16(6)} << 32) | entry.le32(8);
            runs.add(entry.le32(0), length, uninitialized ? 0 : start);
        } else {
            // In an index entry, the child block's low 32 bits are at 4 and its high 16 bits at 8.
            const std::uint64_t child = (std::uint64_t{entry.le16(8)} << 32) | entry.le32(4);
            if (child == 0 || child >= blockCount || !seen.insert(child).second) continue;
            const std::vector<std::uint8_t> bytes = read(child);
            walkExtentNode(ByteView(bytes.data(), bytes.size()), depth + 1, runs, read, seen, blockCount);
        }
    }
}

}  // namespace

std::vector<ExtRun> extBlockRuns(const ExtInode& inode, std::uint64_t blocksWanted, std::uint64_t blockCount,
                                 std::int64_t blockSize, const ExtBlockReader& read) {
    RunBuilder runs(blocksWanted, blockCount);
    std::unordered_set<std::uint64_t> seen;
    const ByteView area(inode.blocks.data(), inode.blocks.size());
    // An inode flagged for extents but without the magic is read as a block map.
    if (inode.usesExtents() && area.le16(0) == kExtentMagic) {
        walkExtentNode(area, 0, runs, read, seen, blockCount);
    } else {
        const std::uint64_t perBlock = static_cast<std::uint64_t>(blockSize) / 4;
        // Twelve direct block words sit at bytes 0 to 44; the single, double and triple indirect
        // words follow at 48, 52 and 56.
        for (std::uint64_t i = 0; i < 12; ++i) runs.add(i, 1, area.le32(i * 4));
        std::uint64_t logical = 12;
        for (int level = 0; level < 3; ++level) {
            walkIndirect(area.le32(48 + level * 4), level, logical, perBlock, runs, read, seen, blockCount);
            std::uint64_t span = perBlock;
            for (int i = 0; i < level; ++i) span *= perBlock;
            // Starts of the indirect ranges: with perBlock 1024 they are 12, 1036 and 1049612.
            logical += span;
        }
    }
    return runs.take();
}

}  // namespace quillon
