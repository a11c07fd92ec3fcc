// HFS+ compressed files: the com.apple.decmpfs attribute that says how the content is
// kept (inline after its header, or in the resource fork in 64 KiB chunks), and the
// content decoded from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/ByteView.h"
#include "fs/ByteSink.h"

namespace quillon {

struct HfsDecmpfsHeader {
    static constexpr std::uint32_t kMagic = 0x636D7066;  // "fpmc", little-endian
    static constexpr std::uint64_t kChunkSize = 65536;

    enum class Method { Stored, Zlib, Lzvn, Lzfse, Unknown };

    std::uint32_t type = 0;              // 4
    std::uint64_t uncompressedSize = 0;  // 8
    ByteView inlineData;                 // 16 to the attribute's end

    // Little-endian, unlike the rest of HFS+.
    static std::optional<HfsDecmpfsHeader> parse(ByteView attribute);

    // Types 1 (stored), 3 and 4 (zlib), 7 and 8 (LZVN), 11 and 12 (LZFSE).
    Method method() const;
    // 4, 8 and 12 keep the content in the resource fork; the others after the header.
    bool inResourceFork() const { return type == 4 || type == 8 || type == 12; }
};

// Where one compressed chunk lies in the resource fork.
struct HfsCompressedChunk {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// The chunk table of a zlib resource fork: a resource fork header (data at its 32-bit
// big-endian offset 0), then at data + 4 a little-endian count and (offset, size)
// pairs counted from data + 4. `head` is the fork's start, long enough for the table.
std::vector<HfsCompressedChunk> zlibForkChunks(ByteView head);
// The chunk table of an LZVN resource fork: `count` + 1 little-endian offsets from the
// fork's start, each chunk running to the next offset.
std::vector<HfsCompressedChunk> lzvnForkChunks(ByteView head, std::size_t count);

enum class HfsDecodeResult { Written, Lzfse, UnknownMethod, Damaged, SinkRefused };

// Reads `bytes.size()` bytes of the resource fork from `offset`; false when they
// cannot all be had.
using HfsForkRead = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> bytes)>;

// The uncompressed content into `sink`: exactly the header's size, with zeros where a
// chunk is missing or cannot be decoded (reported as Damaged). LZFSE and unknown
// types write nothing.
HfsDecodeResult writeDecmpfsContent(const HfsDecmpfsHeader& header, std::uint64_t forkSize, const HfsForkRead& readFork,
                                    ByteSink& sink);

}  // namespace quillon
