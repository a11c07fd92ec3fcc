// The image information people see for a VHD: version, size and geometry from its footer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "disk/VhdFooter.h"
#include "disk/readWriteInterface.h"

namespace quillon {

// Label and value pairs in the order the image screen lists them.
std::vector<std::pair<std::string, std::string>> vhdFileInformation(const VhdFooter& footer);

// The same as the image's details, labels without their colon.
std::vector<ImageDetail> vhdImageDetails(const VhdFooter& footer);

}  // namespace quillon
