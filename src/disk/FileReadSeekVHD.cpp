// Reader of dynamically expanding (and differencing) VHD images: a footer copy at 0,
// the dynamic header at 512, the block table at 1536, 2 MiB blocks behind a
// 512-byte sector bitmap. Only a differencing image consults the bitmap: a sector
// whose bit is clear, like every sector of an unallocated block, is its parent's.
#include "disk/FileReadSeekVHD.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/ByteView.h"
#include "disk/FileReadSeekFixedVhd.h"
#include "disk/VhdFileInformation.h"
#include "disk/VhdParent.h"

namespace quillon {

bool hasVhdExtension(const std::string& path) {
    if (path.size() <= 3) return true;
    const std::string_view last(path.data() + path.size() - 3, 3);
    const char* expected = "vhd";
    for (std::size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(last[i])) != expected[i]) return false;
    return true;
}

FileReadSeekVHD::FileReadSeekVHD(WorkerHost* host) : LayeredReader(host) {}

FileReadSeekVHD::~FileReadSeekVHD() = default;

bool FileReadSeekVHD::open(const std::filesystem::path& path) {
    if (checkExtension && !hasVhdExtension(path.string())) {
        tell("Not a valid vhd file");
        return false;
    }
    blockTable.clear();
    bitmaps.clear();
    closeParent();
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
        return abandonOpen();
    }

    std::vector<std::uint8_t> table(static_cast<std::size_t>(tableBytes));
    file.readAt(kTableOffset, table.data(), table.size());
    const ByteView entries(table.data(), table.size());
    blockTable.resize(header.maxTableEntries);
    for (std::size_t i = 0; i < blockTable.size(); ++i) blockTable[i] = entries.be32(i * 4);

    if (footer.diskType == VhdFooter::kDifferencing && !openVhdParent(path, header)) {
        blockTable.clear();
        return abandonOpen();
    }
    seek(0, 0);
    return true;
}

// Tries the places the child names, in order; the first file that is a VHD with the
// identifier the child recorded is the parent.
bool FileReadSeekVHD::openVhdParent(const std::filesystem::path& path, const VhdDynamicHeader& header) {
    // An image that recorded no identifier accepts the first parent found.
    const bool noIdentifier =
        std::all_of(header.parentUniqueId.begin(), header.parentUniqueId.end(), [](auto b) { return b == 0; });
    bool atStart = false;
    ParentSearch search;
    search.candidates = vhdParentCandidates(path, file, header);
    search.parentName = vhdParentName(file, header);
    search.pointer = "its locators point";
    search.identity = "identifier";
    search.check = [&](const std::filesystem::path& candidate) {
        const auto candidateFooter = vhdFooterOf(candidate, atStart);
        if (!candidateFooter) return Candidate::NotAnImage;
        if (!noIdentifier && candidateFooter->uniqueId != header.parentUniqueId) return Candidate::AnotherImage;
        return Candidate::TheParent;
    };
    search.make = [&](const std::filesystem::path&) -> std::unique_ptr<readWriteInterface> {
        if (!atStart) return std::make_unique<FileReadSeekFixedVhd>(host);
        auto reader = std::make_unique<FileReadSeekVHD>(host);
        reader->checkExtension = false;
        return reader;
    };
    std::string problem;
    if (openParent(path, search, problem)) return true;
    if (!problem.empty()) tell(problem);
    return false;
}

std::vector<ImageDetail> FileReadSeekVHD::details() const { return vhdImageDetails(footer); }

std::string FileReadSeekVHD::formatName() const {
    return footer.diskType == VhdFooter::kDifferencing ? "VHD (differencing)" : "VHD (dynamic)";
}

const FileReadSeekVHD::SectorBitmap& FileReadSeekVHD::bitmapOf(std::uint32_t entry) const {
    return bitmaps.get(entry, [this](std::uint64_t key) {
        SectorBitmap bitmap(kBlockSectors / 8);
        if (file.readAt(static_cast<std::int64_t>(key) * kSectorSize, bitmap.data(), bitmap.size()) != bitmap.size())
            bitmap.clear();
        return bitmap;
    });
}

SectorMapping FileReadSeekVHD::mapSector(std::int64_t sector) const {
    const std::int64_t block = sector / kBlockSectors;
    const std::int64_t within = sector % kBlockSectors;
    if (block >= static_cast<std::int64_t>(blockTable.size())) return SectorMapping::beyond();
    const std::uint32_t entry = blockTable[static_cast<std::size_t>(block)];
    std::int64_t run = kBlockSectors - within;
    const std::int64_t dataStart = static_cast<std::int64_t>(entry) * kSectorSize + kSectorSize;
    if (!parent) {
        if (entry == kUnallocatedBlock) return SectorMapping::unallocated(run);
        return SectorMapping::allocated(dataStart + within * kSectorSize, run);
    }

    if (entry == kUnallocatedBlock) return mapFromParent(sector, run);
    const SectorBitmap& bitmap = bitmapOf(entry);
    if (bitmap.empty()) return SectorMapping::lost(run);
    const auto inChild = [&bitmap](std::int64_t k) { return (bitmap[static_cast<std::size_t>(k / 8)] >> (7 - k % 8)) & 1; };
    const bool here = inChild(within);
    run = 1;
    while (within + run < kBlockSectors && inChild(within + run) == here) ++run;
    if (here) return SectorMapping::allocated(dataStart + within * kSectorSize, run);
    return mapFromParent(sector, run);
}

}  // namespace quillon
