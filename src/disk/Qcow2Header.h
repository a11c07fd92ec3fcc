// The QCOW2 header (big-endian): version 2 ends at 72 bytes, version 3 adds feature
// bits, the header length and the compression type; header extensions follow it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/ByteView.h"

namespace quillon {

inline bool looksLikeQcow2(ByteView head) { return head.matches(0, "QFI\xfb"); }

struct Qcow2Header {
    static constexpr std::size_t kVersion2Size = 72;
    static constexpr std::size_t kMaxBackingName = 1023;
    enum Incompatible : std::uint64_t {
        kDirty = 1,
        kCorrupt = 2,
        kExternalData = 4,
        kCompressionType = 8,
        kExtendedL2 = 16,
    };
    static constexpr std::uint64_t kKnownIncompatible = kDirty | kCorrupt | kExternalData | kCompressionType | kExtendedL2;
    enum Compression : std::uint8_t { kDeflate = 0, kZstd = 1 };
    enum Encryption : std::uint32_t { kNoEncryption = 0, kAes = 1, kLuks = 2 };

    std::uint32_t version = 0;             // 4
    std::uint64_t backingNameOffset = 0;   // 8
    std::uint32_t backingNameSize = 0;     // 16
    std::uint32_t clusterBits = 0;         // 20
    std::uint64_t size = 0;                // 24, virtual disk bytes
    std::uint32_t encryption = 0;          // 32
    std::uint32_t l1Size = 0;              // 36, entries
    std::uint64_t l1Offset = 0;            // 40
    std::uint32_t snapshotCount = 0;       // 60
    std::uint64_t incompatible = 0;        // 72 (version 3)
    std::uint32_t headerLength = kVersion2Size;  // 100 (version 3)
    std::uint8_t compression = kDeflate;   // 104 (version 3, when the header is that long)

    // nullopt unless the magic and version 2 or 3 are there.
    static std::optional<Qcow2Header> parse(ByteView bytes) {
        if (!bytes.has(0, kVersion2Size) || !looksLikeQcow2(bytes)) return std::nullopt;
        Qcow2Header header;
        header.version = bytes.be32(4);
        header.backingNameOffset = bytes.be64(8);
        header.backingNameSize = bytes.be32(16);
        header.clusterBits = bytes.be32(20);
        header.size = bytes.be64(24);
        header.encryption = bytes.be32(32);
        header.l1Size = bytes.be32(36);
        header.l1Offset = bytes.be64(40);
        header.snapshotCount = bytes.be32(60);
        if (header.version == 3) {
            header.incompatible = bytes.be64(72);
            header.headerLength = bytes.be32(100);
            if (header.headerLength > 104) header.compression = bytes.u8(104);
            if (!bytes.ok() || header.headerLength < 104) return std::nullopt;
        }
        if (header.version != 2 && header.version != 3) return std::nullopt;
        return header;
    }
};

// The header extensions this reader looks at, from the bytes that follow the header
// up to the end of the first cluster: type (4), length (4), data padded to 8 bytes.
struct Qcow2Extensions {
    static constexpr std::uint32_t kEnd = 0;
    static constexpr std::uint32_t kBackingFormat = 0xE2792ACA;
    static constexpr std::uint32_t kExternalDataFile = 0x44415441;

    std::string backingFormat;
    std::string externalDataFile;

    static Qcow2Extensions parse(ByteView bytes) {
        Qcow2Extensions extensions;
        std::size_t at = 0;
        while (bytes.has(at, 8)) {
            const std::uint32_t type = bytes.be32(at);
            const std::uint32_t length = bytes.be32(at + 4);
            if (type == kEnd || !bytes.has(at + 8, length)) break;
            const std::string data(bytes.bytes(at + 8, length));
            if (type == kBackingFormat) extensions.backingFormat = data;
            if (type == kExternalDataFile) extensions.externalDataFile = data;
            at += 8 + (std::size_t{length} + 7) / 8 * 8;
        }
        return extensions;
    }
};

}  // namespace quillon
