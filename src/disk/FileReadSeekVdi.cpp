// Reader of VDI images: the block map maps each virtual block to a data block
// behind the data offset; unallocated and zeroed blocks read as zeros.
#include "disk/FileReadSeekVdi.h"

#include <array>

namespace quillon {

bool FileReadSeekVdi::open(const std::filesystem::path& path) {
    blockMap.clear();
    header = {};
    if (!openFile(path)) return false;

    std::array<std::uint8_t, VdiHeader::kSize> head{};
    if (file.readAt(0, head.data(), head.size()) != head.size()) {
        refusal = path.string() + " is too short to hold a VDI header.";
        return abandonOpen();
    }
    const VdiHeader read = *VdiHeader::parse(ByteView(head.data(), head.size()));
    if (!read.plausible()) {
        refusal = path.string() + " is not a usable VDI image: disk size " + std::to_string(read.diskSize) +
                  ", header size " + std::to_string(read.headerSize) + ", block size " +
                  std::to_string(read.blockSize) + ", allocated blocks " + std::to_string(read.allocatedBlocks) +
                  " (none may be 0).";
        return abandonOpen();
    }
    header = read;

    // The map must lie inside the file; a larger count is a damaged header.
    const std::int64_t mapBytes = static_cast<std::int64_t>(header.blockCount) * 4;
    if (header.blockMapOffset + mapBytes > fileLength) {
        refusal = path.string() + " is truncated or damaged: its block map of " + std::to_string(header.blockCount) +
                  " entries at offset " + std::to_string(header.blockMapOffset) + " does not fit in the file.";
        header = {};
        return abandonOpen();
    }
    std::vector<std::uint8_t> map(static_cast<std::size_t>(mapBytes));
    file.readAt(header.blockMapOffset, map.data(), map.size());
    const ByteView entries(map.data(), map.size());
    blockMap.resize(header.blockCount);
    for (std::size_t i = 0; i < blockMap.size(); ++i) blockMap[i] = entries.le32(i * 4);

    diskSectorCount = sectorsFromBytes(header.diskSize);
    seek(0, 0);
    return true;
}

std::string FileReadSeekVdi::formatName() const {
    if (header.imageType == VdiHeader::kDynamic) return "VDI (dynamic)";
    if (header.imageType == VdiHeader::kFixed) return "VDI (fixed)";
    return "VDI";
}

SectorMapping FileReadSeekVdi::mapSector(std::int64_t sector) const {
    const auto offset = static_cast<std::uint64_t>(sector) * kSectorSize;
    // A refused image has no map (and no block size to divide by).
    if (blockMap.empty()) return SectorMapping::beyond();
    const std::uint64_t block = offset / header.blockSize;
    const std::uint64_t within = offset % header.blockSize;
    if (block >= blockMap.size()) return SectorMapping::beyond();
    // Up to the block's end; a block size that is not a multiple of 512 ends inside
    // a sector, whose rest then follows in the file.
    const auto run = static_cast<std::int64_t>((header.blockSize - within + kSectorSize - 1) / kSectorSize);
    const std::uint32_t entry = blockMap[static_cast<std::size_t>(block)];
    if (entry == VdiHeader::kUnallocatedBlock || entry == VdiHeader::kZeroedBlock) return SectorMapping::unallocated(run);

    std::uint64_t position = 0;
    if (__builtin_mul_overflow(std::uint64_t{entry}, std::uint64_t{header.blockSize}, &position) ||
        __builtin_add_overflow(position, std::uint64_t{header.dataOffset} + within, &position) ||
        position > static_cast<std::uint64_t>(fileLength))
        return SectorMapping::lost(run);
    return SectorMapping::allocated(static_cast<std::int64_t>(position), run);
}

}  // namespace quillon
