// The 512-byte header of a VMDK sparse extent ("KDMV", little-endian), and the
// 12-byte header in front of each compressed grain.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/ByteView.h"

namespace quillon {

constexpr std::string_view kVmdkSparseMagic = "KDMV";

struct VmdkSparseHeader {
    static constexpr std::size_t kSize = 512;
    static constexpr std::uint32_t kRedundantDirectoryFlag = 0x2;
    static constexpr std::uint32_t kCompressedGrainsFlag = 0x10000;
    static constexpr std::uint16_t kDeflate = 1;
    // The grain directory lies at the end of the file; the header copy there (the
    // footer) holds its offset. Stream-optimized images write it so.
    static constexpr std::uint64_t kDirectoryAtEnd = 0xFFFFFFFFFFFFFFFF;

    std::uint32_t version = 0;                // 4
    std::uint32_t flags = 0;                  // 8
    std::uint64_t capacity = 0;               // 12, sectors
    std::uint64_t grainSize = 0;              // 20, sectors
    std::uint64_t descriptorOffset = 0;       // 28, sectors
    std::uint64_t descriptorSize = 0;         // 36, sectors
    std::uint32_t entriesPerTable = 0;        // 44, grain-table entries
    std::uint64_t redundantDirectory = 0;     // 48, sectors
    std::uint64_t directory = 0;              // 56, sectors
    std::uint16_t compressAlgorithm = 0;      // 77

    static std::optional<VmdkSparseHeader> parse(ByteView bytes) {
        if (!bytes.has(0, kSize) || !bytes.matches(0, kVmdkSparseMagic)) return std::nullopt;
        VmdkSparseHeader header;
        header.version = bytes.le32(4);
        header.flags = bytes.le32(8);
        header.capacity = bytes.le64(12);
        header.grainSize = bytes.le64(20);
        header.descriptorOffset = bytes.le64(28);
        header.descriptorSize = bytes.le64(36);
        header.entriesPerTable = bytes.le32(44);
        header.redundantDirectory = bytes.le64(48);
        header.directory = bytes.le64(56);
        header.compressAlgorithm = bytes.le16(77);
        return header;
    }

    bool compressed() const { return (flags & kCompressedGrainsFlag) != 0; }

    // The grain directory read: the redundant copy when the header says it is kept,
    // else the primary (stream-optimized images keep only the primary).
    std::uint64_t directorySector() const {
        return (flags & kRedundantDirectoryFlag) && redundantDirectory != 0 ? redundantDirectory : directory;
    }
};

// In front of each compressed grain: the grain's first virtual sector and the length
// of the compressed bytes that follow.
struct VmdkGrainMarker {
    static constexpr std::size_t kSize = 12;

    std::uint64_t sector = 0;       // 0
    std::uint32_t dataLength = 0;   // 8

    static std::optional<VmdkGrainMarker> parse(ByteView bytes) {
        if (!bytes.has(0, kSize)) return std::nullopt;
        return VmdkGrainMarker{bytes.le64(0), bytes.le32(8)};
    }
};

inline bool looksLikeSparseVmdk(ByteView head) { return head.matches(0, kVmdkSparseMagic); }

}  // namespace quillon
