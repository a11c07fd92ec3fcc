// The fixed part of a VHDX file (little-endian): the file identifier at 0, two
// 4 KiB headers at 64 KiB and 128 KiB, two copies of the region table at 192 KiB
// and 256 KiB. Headers and region tables carry a CRC-32C over themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ByteView.h"
#include "disk/Guid.h"

namespace quillon {

constexpr std::string_view kVhdxSignature = "vhdxfile";

inline bool looksLikeVhdx(ByteView head) { return head.matches(0, kVhdxSignature); }

// Whether the CRC-32C stored at `checksumOffset` matches the bytes with that field
// taken as zero.
bool vhdxChecksumMatches(ByteView bytes, std::size_t checksumOffset);

struct VhdxHeader {
    static constexpr std::size_t kSize = 4096;
    static constexpr std::int64_t kFirstOffset = 64 * 1024;
    static constexpr std::int64_t kSecondOffset = 128 * 1024;

    std::uint64_t sequenceNumber = 0;  // 8
    Guid fileWriteGuid;                // 16
    Guid dataWriteGuid;                // 32, what a child's parent_linkage names
    Guid logGuid;                      // 48, not zero: the log holds entries to replay
    std::uint16_t logVersion = 0;      // 64
    std::uint16_t version = 0;         // 66, 1
    std::uint32_t logLength = 0;       // 68, bytes
    std::uint64_t logOffset = 0;       // 72

    // nullopt unless the signature "head", the checksum and version 1 are there.
    static std::optional<VhdxHeader> parse(ByteView bytes) {
        if (!bytes.has(0, kSize) || !bytes.matches(0, "head") || !vhdxChecksumMatches(bytes.sub(0, kSize), 4))
            return std::nullopt;
        VhdxHeader header;
        header.sequenceNumber = bytes.le64(8);
        header.fileWriteGuid = Guid::at(bytes, 16);
        header.dataWriteGuid = Guid::at(bytes, 32);
        header.logGuid = Guid::at(bytes, 48);
        header.logVersion = bytes.le16(64);
        header.version = bytes.le16(66);
        header.logLength = bytes.le32(68);
        header.logOffset = bytes.le64(72);
        if (header.version != 1) return std::nullopt;
        return header;
    }
};

struct VhdxRegion {
    Guid id;                    // 0
    std::uint64_t fileOffset = 0;  // 16
    std::uint32_t length = 0;      // 24
    bool required = false;         // 28, bit 0
};

struct VhdxRegionTable {
    static constexpr std::size_t kSize = 64 * 1024;
    static constexpr std::int64_t kFirstOffset = 192 * 1024;
    static constexpr std::int64_t kSecondOffset = 256 * 1024;
    static constexpr std::uint32_t kMaxEntries = 2047;
    static constexpr std::size_t kEntrySize = 32;

    std::vector<VhdxRegion> regions;

    // nullopt unless the signature "regi", the checksum and a plausible count are there.
    static std::optional<VhdxRegionTable> parse(ByteView bytes) {
        if (!bytes.has(0, kSize) || !bytes.matches(0, "regi") || !vhdxChecksumMatches(bytes.sub(0, kSize), 4))
            return std::nullopt;
        const std::uint32_t count = bytes.le32(8);
        if (count > kMaxEntries) return std::nullopt;
        VhdxRegionTable table;
        for (std::uint32_t i = 0; i < count; ++i) {
            const ByteView entry = bytes.sub(16 + i * kEntrySize, kEntrySize);
            table.regions.push_back({Guid::at(entry, 0), entry.le64(16), entry.le32(24), (entry.le32(28) & 1) != 0});
        }
        return table;
    }
};

// The regions every VHDX has.
extern const Guid kVhdxBatRegion;
extern const Guid kVhdxMetadataRegion;

}  // namespace quillon
