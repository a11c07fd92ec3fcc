// The 512-byte VHD footer and the 1024-byte dynamic disk header (big-endian).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ByteView.h"

namespace quillon {

// Expected at byte 0 of the footer.
constexpr std::string_view kVhdFooterCookie = "conectix";

using VhdUniqueId = std::array<std::uint8_t, 16>;

inline VhdUniqueId vhdUniqueIdAt(ByteView bytes, std::size_t offset) {
    VhdUniqueId id{};
    // Sixteen single bytes from offset, kept in file order.
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = bytes.u8(offset + i);
    return id;
}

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
    VhdUniqueId uniqueId{};            // 68

    // Decodes whatever the bytes hold: the readers take the fields at face value.
    static std::optional<VhdFooter> parse(ByteView bytes) {
        // Only the length is required. A missing cookie is recorded in hasCookie, not refused.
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
        footer.uniqueId = vhdUniqueIdAt(bytes, 68);
        return footer;
    }
};

// Where a differencing image's parent was: a path text in the file.
struct VhdParentLocator {
    static constexpr std::size_t kSize = 24;
    // Each value is the big-endian reading of the four characters in its comment.
    enum Platform : std::uint32_t {
        kRelativeUtf16 = 0x57327275,  // "W2ru"
        kAbsoluteUtf16 = 0x57326B75,  // "W2ku"
        kRelativeAnsi = 0x57693272,   // "Wi2r"
        kAbsoluteAnsi = 0x5769326B,   // "Wi2k"
        kFileUrl = 0x4D616358,        // "MacX"
    };

    std::uint32_t platform = 0;    // 0
    std::uint32_t dataLength = 0;  // 8, bytes
    std::uint64_t dataOffset = 0;  // 16, bytes from the start of the file
};

struct VhdDynamicHeader {
    static constexpr std::size_t kSize = 1024;
    static constexpr std::size_t kLocators = 8;

    std::uint32_t maxTableEntries = 0;  // 28
    VhdUniqueId parentUniqueId{};       // 40
    std::u16string parentName;          // 64, 256 UTF-16BE units up to the first NUL
    std::array<VhdParentLocator, kLocators> locators{};  // 576, 24 bytes each

    static std::optional<VhdDynamicHeader> parse(ByteView bytes) {
        if (!bytes.has(0, kSize)) return std::nullopt;
        VhdDynamicHeader header;
        header.maxTableEntries = bytes.be32(28);
        header.parentUniqueId = vhdUniqueIdAt(bytes, 40);
        // The 256 units span 512 bytes, from 64 up to 576 where the locators begin.
        header.parentName = bytes.utf16be(64, 256);
        // Cut at the first NUL; a name with none keeps all 256 units.
        header.parentName.resize(std::min(header.parentName.find(u'\0'), header.parentName.size()));
        for (std::size_t i = 0; i < kLocators; ++i) {
            // Entry i starts at 576 + 24·i, so the eighth ends at byte 768, inside the 1024-byte
            // header.
            const std::size_t at = 576 + i * VhdParentLocator::kSize;
            // Only the platform, length and offset are read from each entry; its other bytes are
            // not.
            header.locators[i] = {bytes.be32(at), bytes.be32(at + 8), bytes.be64(at + 16)};
        }
        return header;
    }
};

}  // namespace quillon
