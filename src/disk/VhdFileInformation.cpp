// The image information people see for a VHD: version, size and geometry from its footer.
#include "disk/VhdFileInformation.h"

namespace quillon {

std::vector<std::pair<std::string, std::string>> vhdFileInformation(const VhdFooter& footer) {
    // The size is truncated to whole mebibytes, e.g. 1610612736 bytes gives 1536.
    const auto megabytes = static_cast<long long>(static_cast<double>(footer.originalSize) / 1048576.0);
    return {
        {"File Format Version:", std::to_string(footer.fileFormatVersion)},
        {"Size of HDD:", std::to_string(megabytes) + " MB"},
        {"Sector per track:", std::to_string(footer.sectorsPerTrack)},
        {"Head:", std::to_string(footer.heads)},
        {"Cylinder:", std::to_string(footer.cylinders)},
    };
}

std::vector<ImageDetail> vhdImageDetails(const VhdFooter& footer) {
    std::vector<ImageDetail> details;
    for (auto& [label, value] : vhdFileInformation(footer))
        details.push_back({label.substr(0, label.size() - (label.ends_with(':') ? 1 : 0)), value});
    return details;
}

}  // namespace quillon
