// Reader of fixed VHD images: the virtual disk as it is, then a 512-byte footer.
#pragma once

#include "disk/FileReadSeekRaw.h"
#include "disk/VhdFooter.h"

namespace quillon {

// A raw disk whose size comes from the footer and whose last 512 bytes are not data.
class FileReadSeekFixedVhd : public FileReadSeekRaw {
public:
    using FileReadSeekRaw::FileReadSeekRaw;

    bool open(const std::filesystem::path& path) override;
    std::vector<ImageDetail> details() const override;
    std::string formatName() const override { return "VHD (fixed)"; }

    VhdFooter footer;

protected:
    std::int64_t dataEnd() const override { return fileLength - static_cast<std::int64_t>(VhdFooter::kSize); }
};

}  // namespace quillon
