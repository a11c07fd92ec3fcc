// Reader of dynamically expanding (and differencing) VHD images.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/SectorMappedReader.h"
#include "disk/TableCache.h"
#include "disk/VhdFooter.h"

namespace quillon {

// Whether the last three characters of `path` are "vhd", ignoring case; a path of
// three characters or fewer passes.
bool hasVhdExtension(const std::string& path);

class FileReadSeekVHD : public SectorMappedReader {
public:
    static constexpr std::int64_t kBlockSectors = 4096;  // 2 MiB blocks
    static constexpr std::uint32_t kUnallocatedBlock = 0xFFFFFFFF;
    static constexpr std::int64_t kTableOffset = 1536;
    // Differencing images stacked deeper than this are refused (a chain that loops
    // is refused at once).
    static constexpr std::size_t kMaxParentDepth = 64;

    explicit FileReadSeekVHD(WorkerHost* host = nullptr);
    ~FileReadSeekVHD() override;

    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override;

    // The wizard refuses names not ending in "vhd"; a caller that chose this reader
    // from the file's content turns the test off.
    bool checkExtension = true;

    // Block allocation table: entry i is block i's position in 512-byte units.
    std::vector<std::uint32_t> blockTable;
    VhdFooter footer;

    // A differencing image's parent, opened with it: sectors the image does not hold
    // itself are read from there. Null for other images.
    std::unique_ptr<readWriteInterface> parent;
    std::filesystem::path parentPath;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;

private:
    class ParentSectors;
    using SectorBitmap = std::vector<std::uint8_t>;

    bool openParent(const std::filesystem::path& path, const VhdDynamicHeader& header);
    bool openParentAt(const std::filesystem::path& candidate, bool atStart, const std::filesystem::path& self);
    SectorMapping mapFromParent(std::int64_t sector, std::int64_t run) const;
    // The 512-byte bitmap in front of a block (bit set: the sector is in this image);
    // empty when it lies beyond the file.
    const SectorBitmap& bitmapOf(std::uint32_t entry) const;

    // The canonical paths of the images stacked above this one, the child first.
    std::vector<std::filesystem::path> children;
    std::unique_ptr<ParentSectors> parentSectors;
    mutable TableCache<SectorBitmap> bitmaps{1024};
};

}  // namespace quillon
