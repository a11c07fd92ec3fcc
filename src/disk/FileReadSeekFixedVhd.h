// Reader of fixed VHD images: the virtual disk as it is, then a 512-byte footer.
#pragma once

#include "disk/SectorMappedReader.h"
#include "disk/VhdFooter.h"

namespace quillon {

class FileReadSeekFixedVhd : public SectorMappedReader {
public:
    using SectorMappedReader::SectorMappedReader;

    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override { return "VHD (fixed)"; }

    VhdFooter footer;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;
    // The footer is not disk data.
    std::int64_t dataEnd() const override { return fileLength - static_cast<std::int64_t>(VhdFooter::kSize); }
};

}  // namespace quillon
