// The attribute letters of each kind: each set flag adds its text, in the kind's order.
#pragma once

#include <cstdint>
#include <string>

namespace quillon {

std::string ntfsAttributeText(std::uint32_t flags);
std::string fatAttributeText(std::uint32_t flags);
std::string ext2PermissionText(std::uint32_t mode);
std::string hfsPermissionText(std::uint32_t mode);

}  // namespace quillon
