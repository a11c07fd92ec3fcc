// Reader of dynamically expanding (and differencing) VHD images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/SectorMappedReader.h"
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

    using SectorMappedReader::SectorMappedReader;

    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override;

    // The wizard refuses names not ending in "vhd"; a caller that chose this reader
    // from the file's content turns the test off.
    bool checkExtension = true;

    // Block allocation table: entry i is block i's position in 512-byte units.
    std::vector<std::uint32_t> blockTable;
    VhdFooter footer;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;
};

}  // namespace quillon
