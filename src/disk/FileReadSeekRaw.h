// Reader of flat raw disk images (.img, .dd, .raw): the file is the disk.
#pragma once

#include "disk/SectorMappedReader.h"

namespace quillon {

class FileReadSeekRaw : public SectorMappedReader {
public:
    using SectorMappedReader::SectorMappedReader;

    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override { return "raw"; }

protected:
    SectorMapping mapSector(std::int64_t sector) const override;
};

}  // namespace quillon
