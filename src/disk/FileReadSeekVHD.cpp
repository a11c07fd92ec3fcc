// Reader of dynamically expanding (and differencing) VHD images: a footer copy at 0,
// the dynamic header at 512, the block table at 1536, 2 MiB blocks behind a
// 512-byte sector bitmap that is never consulted.
#include "disk/FileReadSeekVHD.h"

#include <array>
#include <cctype>

#include "disk/ByteView.h"

namespace quillon {

bool hasVhdExtension(const std::string& path) {
    if (path.size() <= 3) return true;
    const std::string_view last(path.data() + path.size() - 3, 3);
    const char* expected = "vhd";
    for (std::size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(last[i])) != expected[i]) return false;
    return true;
}

bool FileReadSeekVHD::open(const std::filesystem::path& path) {
    if (checkExtension && !hasVhdExtension(path.string())) {
        tell("Not a valid vhd file");
        return false;
    }
    blockTable.clear();
    if (!openFile(path)) return false;

    std::array<std::uint8_t, VhdFooter::kSize + VhdDynamicHeader::kSize> head{};
    file.readAt(0, head.data(), head.size());
    footer = *VhdFooter::parse(ByteView(head.data(), VhdFooter::kSize));
    diskSectorCount = sectorsFromBytes(footer.currentSize);
    const auto header = *VhdDynamicHeader::parse(ByteView(head.data() + VhdFooter::kSize, VhdDynamicHeader::kSize));

    // The table must lie inside the file; a larger count is a damaged header, and
    // trusting it would allocate memory for entries that do not exist.
    const std::int64_t tableBytes = static_cast<std::int64_t>(header.maxTableEntries) * 4;
    if (kTableOffset + tableBytes > fileLength) {
        tell("The VHD image is truncated or damaged: its block table of " +
             std::to_string(header.maxTableEntries) + " entries does not fit in the file.");
        file.close();
        fileLength = 0;
        diskSectorCount = 0;
        return false;
    }

    std::vector<std::uint8_t> table(static_cast<std::size_t>(tableBytes));
    file.readAt(kTableOffset, table.data(), table.size());
    const ByteView entries(table.data(), table.size());
    blockTable.resize(header.maxTableEntries);
    for (std::size_t i = 0; i < blockTable.size(); ++i) blockTable[i] = entries.be32(i * 4);

    seek(0, 0);
    return true;
}

std::string FileReadSeekVHD::formatName() const {
    return footer.diskType == VhdFooter::kDifferencing ? "VHD (differencing)" : "VHD (dynamic)";
}

SectorMapping FileReadSeekVHD::mapSector(std::int64_t sector) const {
    const std::int64_t block = sector / kBlockSectors;
    const std::int64_t within = sector % kBlockSectors;
    if (block >= static_cast<std::int64_t>(blockTable.size())) return SectorMapping::beyond();
    const std::uint32_t entry = blockTable[static_cast<std::size_t>(block)];
    const std::int64_t run = kBlockSectors - within;
    if (entry == kUnallocatedBlock) return SectorMapping::unallocated(run);
    return SectorMapping::allocated(static_cast<std::int64_t>(entry) * kSectorSize + kSectorSize + within * kSectorSize, run);
}

}  // namespace quillon
