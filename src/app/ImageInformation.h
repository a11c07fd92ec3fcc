// What the first screen shows of an image it opened: the footer's fields for a VHD,
// and for every other format its name, the virtual disk's size and the images it
// reads through, as `quillon info` gives them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

class readWriteInterface;

using InformationRows = std::vector<std::pair<std::string, std::string>>;

// kDynamicVhd (dynamic or differencing), kFixedVhd, or kOtherImage.
std::int32_t imageKindOf(const readWriteInterface& reader);

// Label and value pairs, in the order the screen lists them; the parents come last,
// nearest first.
InformationRows imageInformation(const readWriteInterface& reader);

}  // namespace quillon
