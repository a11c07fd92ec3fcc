// Finding the image a differencing VHD was made from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "disk/ImageFile.h"
#include "disk/VhdFooter.h"

namespace quillon {

// Where the parent of the differencing image `child` (open as `file`) may be, in the
// order to try: the locators' relative paths, their absolute paths, then the same
// folder as the child under the parent's file name.
std::vector<std::filesystem::path> vhdParentCandidates(const std::filesystem::path& child, const ImageFile& file,
                                                       const VhdDynamicHeader& header);

// The parent's file name as the child records it, for messages.
std::string vhdParentName(const ImageFile& file, const VhdDynamicHeader& header);

// The footer of the VHD at `path`: its copy at offset 0 (dynamic and differencing
// images) or its last 512 bytes (fixed images); nullopt when neither is a footer.
// `atStart` tells which.
std::optional<VhdFooter> vhdFooterOf(const std::filesystem::path& path, bool& atStart);

}  // namespace quillon
