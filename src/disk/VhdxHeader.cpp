// The fixed part of a VHDX file: checksums and the identifiers of its regions.
#include "disk/VhdxHeader.h"

#include "disk/Crc32c.h"

namespace quillon {

const Guid kVhdxBatRegion = *Guid::fromText("2DC27766-F623-4200-9D64-115E9BFD4A08");
const Guid kVhdxMetadataRegion = *Guid::fromText("8B7CA206-4790-4B9A-B8FE-575F050F886E");

bool vhdxChecksumMatches(ByteView bytes, std::size_t checksumOffset) {
    if (!bytes.has(checksumOffset, 4)) return false;
    const std::uint8_t zero[4] = {};
    std::uint32_t crc = crc32c(bytes.data(), checksumOffset);
    crc = crc32c(zero, sizeof zero, crc);
    crc = crc32c(bytes.data() + checksumOffset + 4, bytes.size() - checksumOffset - 4, crc);
    return crc == bytes.le32(checksumOffset);
}

}  // namespace quillon
