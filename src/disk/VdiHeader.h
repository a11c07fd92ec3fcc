// The VDI header: a 72-byte pre-header and the header behind it (little-endian).
#pragma once

#include <cstdint>
#include <optional>

#include "base/ByteView.h"

namespace quillon {

struct VdiHeader {
    static constexpr std::size_t kSize = 472;
    static constexpr std::uint32_t kSignature = 0xBEDA107F;
    static constexpr std::uint32_t kUnallocatedBlock = 0xFFFFFFFF;
    // A block that was discarded: it reads as zeros and is not stored.
    static constexpr std::uint32_t kZeroedBlock = 0xFFFFFFFE;
    enum ImageType : std::uint32_t { kDynamic = 1, kFixed = 2 };

    std::uint32_t signature = 0;        // 64
    std::uint32_t headerSize = 0;       // 72
    std::uint32_t imageType = 0;        // 76, shown only
    std::uint32_t blockMapOffset = 0;   // 340
    std::uint32_t dataOffset = 0;       // 344
    std::uint64_t diskSize = 0;         // 368, bytes
    std::uint32_t blockSize = 0;        // 376, bytes
    std::uint32_t blockCount = 0;       // 384, block-map entries
    std::uint32_t allocatedBlocks = 0;  // 388

    static std::optional<VdiHeader> parse(ByteView bytes) {
        if (!bytes.has(0, kSize)) return std::nullopt;
        VdiHeader header;
        header.signature = bytes.le32(64);
        header.headerSize = bytes.le32(72);
        header.imageType = bytes.le32(76);
        header.blockMapOffset = bytes.le32(340);
        header.dataOffset = bytes.le32(344);
        header.diskSize = bytes.le64(368);
        header.blockSize = bytes.le32(376);
        header.blockCount = bytes.le32(384);
        header.allocatedBlocks = bytes.le32(388);
        return header;
    }

    // The four conditions an image must meet to be read; the signature is not one.
    bool plausible() const { return diskSize > 0 && headerSize != 0 && allocatedBlocks != 0 && blockSize != 0; }
};

inline bool looksLikeVdi(ByteView head) { return head.le32(64) == VdiHeader::kSignature; }

}  // namespace quillon
