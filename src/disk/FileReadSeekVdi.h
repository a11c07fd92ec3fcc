// Reader of VDI images (dynamic or fixed): a header, a block map, data blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/SectorMappedReader.h"
#include "disk/VdiHeader.h"

namespace quillon {

class FileReadSeekVdi : public SectorMappedReader {
public:
    using SectorMappedReader::SectorMappedReader;

    // Refuses an implausible header without telling the host (see `refusal`).
    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override;

    VdiHeader header;
    // Entry i is the data block holding virtual block i, or a reserved value.
    std::vector<std::uint32_t> blockMap;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;
    // A seek into a block keeps its byte remainder: the position inside the sector
    // is preserved.
    bool keepsByteRemainder() const override { return true; }
};

}  // namespace quillon
