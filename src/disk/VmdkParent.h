// Finding the image a VMDK snapshot was made from.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "disk/VmdkDescriptor.h"

namespace quillon {

// Where the parent of the snapshot `child` may be, in the order to try: its
// parentFileNameHint relative to the child's folder, the hint itself when it is an
// absolute path, then the hint's file name in the child's folder.
std::vector<std::filesystem::path> vmdkParentCandidates(const std::filesystem::path& child,
                                                        const VmdkDescriptor& descriptor);

// The descriptor of the VMDK at `path`, embedded in a sparse extent or a descriptor
// file of its own; nullopt when the file is neither or cannot be read.
std::optional<VmdkDescriptor> vmdkDescriptorOf(const std::filesystem::path& path);

}  // namespace quillon
