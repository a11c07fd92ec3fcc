// Reader of VMDK images: a monolithic sparse or stream-optimized file with its
// descriptor inside, or a descriptor file naming sparse, flat and zero extents; a
// snapshot over the chain of images it was made from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/LayeredReader.h"
#include "disk/VmdkDescriptor.h"
#include "disk/VmdkExtent.h"

namespace quillon {

class FileReadSeekVmdk : public LayeredReader {
public:
    // A descriptor file larger than this is not a descriptor.
    static constexpr std::int64_t kMaxDescriptorFile = 1 << 20;

    using LayeredReader::LayeredReader;

    // Never tells the host; why it failed is in `refusal`. A file that is neither a
    // sparse extent with a descriptor nor a descriptor opens with no sectors. A
    // snapshot whose parent cannot be opened is refused.
    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override;

    struct Extent {
        std::int64_t start = 0;    // first virtual sector
        std::int64_t sectors = 0;
        VmdkExtentLine line;
        std::unique_ptr<VmdkExtent> map;
    };

    std::optional<VmdkDescriptor> descriptor;
    std::vector<Extent> extents;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;

private:
    bool openSparse(const std::filesystem::path& path);
    bool openDescriptorFile(const std::filesystem::path& path);
    bool parseDescriptor(const std::filesystem::path& path, const std::string& text);
    bool openVmdkParent(const std::filesystem::path& path);
    bool addExtent(const std::filesystem::path& folder, const VmdkExtentLine& line, std::string& problem);
    bool refuse(const std::filesystem::path& path, const std::string& problem);

    // The files of extents kept apart from the descriptor.
    std::vector<std::unique_ptr<ImageFile>> extentFiles;
};

}  // namespace quillon
