// Reader of dynamically expanding (and differencing) VHD images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/LayeredReader.h"
#include "disk/TableCache.h"
#include "disk/VhdFooter.h"

namespace quillon {

// Whether the last three characters of `path` are "vhd", ignoring case; a path of
// three characters or fewer passes.
bool hasVhdExtension(const std::string& path);

class FileReadSeekVHD : public LayeredReader {
public:
    static constexpr std::int64_t kBlockSectors = 4096;  // 2 MiB blocks
    static constexpr std::uint32_t kUnallocatedBlock = 0xFFFFFFFF;
    static constexpr std::int64_t kTableOffset = 1536;

    explicit FileReadSeekVHD(WorkerHost* host = nullptr);
    ~FileReadSeekVHD() override;

    bool open(const std::filesystem::path& path) override;
    std::vector<ImageDetail> details() const override;
    std::string formatName() const override;

    // The wizard refuses names not ending in "vhd"; a caller that chose this reader
    // from the file's content turns the test off.
    bool checkExtension = true;

    // Block allocation table: entry i is block i's position in 512-byte units.
    std::vector<std::uint32_t> blockTable;
    VhdFooter footer;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;

private:
    using SectorBitmap = std::vector<std::uint8_t>;

    bool openVhdParent(const std::filesystem::path& path, const VhdDynamicHeader& header);
    // The 512-byte bitmap in front of a block (bit set: the sector is in this image);
    // empty when it lies beyond the file.
    const SectorBitmap& bitmapOf(std::uint32_t entry) const;

    mutable TableCache<SectorBitmap> bitmaps{1024};
};

}  // namespace quillon
