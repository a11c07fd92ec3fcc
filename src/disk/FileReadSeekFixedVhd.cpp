// Reader of fixed VHD images: the virtual disk as it is, then a 512-byte footer.
#include "disk/FileReadSeekFixedVhd.h"

#include <array>

#include "disk/VhdFileInformation.h"

namespace quillon {

bool FileReadSeekFixedVhd::open(const std::filesystem::path& path) {
    if (!openFile(path)) return false;
    std::array<std::uint8_t, VhdFooter::kSize> tail{};
    if (fileLength < static_cast<std::int64_t>(tail.size()) ||
        file.readAt(fileLength - static_cast<std::int64_t>(tail.size()), tail.data(), tail.size()) != tail.size()) {
        tell("The fixed VHD image is too short to hold its footer.");
        return abandonOpen();
    }
    footer = *VhdFooter::parse(ByteView(tail.data(), tail.size()));
    // The footer's size is the disk's; sectors the file lacks read as zeros and fail.
    diskSectorCount = sectorsFromBytes(footer.currentSize);
    seek(0, 0);
    return true;
}

std::vector<ImageDetail> FileReadSeekFixedVhd::details() const { return vhdImageDetails(footer); }

}  // namespace quillon
