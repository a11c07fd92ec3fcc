// The 512-byte VHD footer and the 1024-byte dynamic disk header (big-endian).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "disk/ByteView.h"

namespace quillon {

constexpr std::string_view kVhdFooterCookie = "conectix";

struct VhdFooter {
    static constexpr std::size_t kSize = 512;
    enum DiskType : std::uint32_t { kFixed = 2, kDynamic = 3, kDifferencing = 4 };

    bool hasCookie = false;            // 0: "conectix"
    std::uint32_t fileFormatVersion = 0;  // 12
    std::uint64_t originalSize = 0;    // 40
    std::uint64_t currentSize = 0;     // 48
    std::uint16_t cylinders = 0;       // 56
    std::uint8_t heads = 0;            // 58
    std::uint8_t sectorsPerTrack = 0;  // 59
    std::uint32_t diskType = 0;        // 60

    // Decodes whatever the bytes hold: the readers take the fields at face value.
    static std::optional<VhdFooter> parse(ByteView bytes) {
        if (!bytes.has(0, kSize)) return std::nullopt;
        VhdFooter footer;
        footer.hasCookie = bytes.matches(0, kVhdFooterCookie);
        footer.fileFormatVersion = bytes.be32(12);
        footer.originalSize = bytes.be64(40);
        footer.currentSize = bytes.be64(48);
        footer.cylinders = bytes.be16(56);
        footer.heads = bytes.u8(58);
        footer.sectorsPerTrack = bytes.u8(59);
        footer.diskType = bytes.be32(60);
        return footer;
    }
};

struct VhdDynamicHeader {
    static constexpr std::size_t kSize = 1024;

    std::uint32_t maxTableEntries = 0;  // 28

    static std::optional<VhdDynamicHeader> parse(ByteView bytes) {
        if (!bytes.has(0, kSize)) return std::nullopt;
        VhdDynamicHeader header;
        header.maxTableEntries = bytes.be32(28);
        return header;
    }
};

}  // namespace quillon
