// One volume row of the volume list.
#include "volumes/VolumeInfo.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace quillon {

// Derives what a volume row shows and needs from its fields: the byte size from the digits that
// open its size text, the VOLUME text from its list position and name, and, for a row with
// segments, a reader that maps them onto the disk.
std::int64_t leadingMegabytes(const std::string& sizeText) {
    std::int64_t value = 0;
    std::size_t i = 0;
    while (i < sizeText.size() && sizeText[i] == ' ') ++i;
    for (; i < sizeText.size() && std::isdigit(static_cast<unsigned char>(sizeText[i])); ++i) {
        // Stops before value * 10 + 9 could pass INT64_MAX, so an overlong run of digits yields
        // only its leading digits.
        if (value > (INT64_MAX - 9) / 10) break;
        value = value * 10 + (sizeText[i] - '0');
    }
    return value;
}

std::int64_t listedBytes(const VolumeInfo& volume) {
    // Capping at INT64_MAX >> 20 keeps the shift by 20 (megabytes to bytes) from overflowing.
    return std::min(leadingMegabytes(volume.sizeText), INT64_MAX >> 20) << 20;
}

std::string volumeNumberText(std::size_t position, const VolumeInfo& row) {
    return row.name.empty() ? std::to_string(position) : std::to_string(position) + " " + row.name;
}

std::unique_ptr<readWriteInterface> volumeReaderFor(readWriteInterface& disk, const VolumeInfo& row) {
    if (row.segments.empty()) return nullptr;
    return std::make_unique<SegmentMappedReader>(disk, row.segments);
}

}  // namespace quillon
