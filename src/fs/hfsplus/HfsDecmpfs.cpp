// HFS+ compressed files: the decmpfs header and the content decoded from it.
//
// A chunk decodes to 64 KiB (the last to what is left). A zlib chunk whose first
// byte's low nibble is 0xF holds its bytes as they are after that byte; an LZVN chunk
// whose first byte is 0x06 (the end opcode) likewise.
#include "fs/hfsplus/HfsDecmpfs.h"

#include <algorithm>

#include "disk/Inflater.h"
#include "fs/hfsplus/Lzvn.h"

namespace quillon {

namespace {

// No chunk table is larger than this (a 1 TiB file's LZVN table is 64 MiB).
constexpr std::uint64_t kTableLimit = 64ull << 20;

bool storedChunk(HfsDecmpfsHeader::Method method, ByteView chunk) {
    if (method == HfsDecmpfsHeader::Method::Zlib) return (chunk.u8(0) & 0x0F) == 0x0F;
    return chunk.u8(0) == 0x06;
}

// One chunk into `output` (its full expected size); false when it does not decode to it.
bool decodeChunk(HfsDecmpfsHeader::Method method, ByteView chunk, std::span<std::uint8_t> output, Inflater& inflater) {
    std::fill(output.begin(), output.end(), 0);
    if (method == HfsDecmpfsHeader::Method::Stored || storedChunk(method, chunk)) {
        const std::size_t skip = method == HfsDecmpfsHeader::Method::Stored ? 0 : 1;
        const std::size_t length = chunk.size() > skip ? std::min(chunk.size() - skip, output.size()) : 0;
        std::copy_n(chunk.data() + skip, length, output.begin());
        return length == output.size();
    }
    if (method == HfsDecmpfsHeader::Method::Zlib)
        return inflater.inflate(chunk, output.data(), output.size()) == static_cast<std::int64_t>(output.size());
    return decompressLzvn(chunk, output) == output.size();
}

}  // namespace

std::optional<HfsDecmpfsHeader> HfsDecmpfsHeader::parse(ByteView attribute) {
    if (!attribute.has(0, 16) || attribute.le32(0) != kMagic) return std::nullopt;
    HfsDecmpfsHeader header;
    header.type = attribute.le32(4);
    header.uncompressedSize = attribute.le64(8);
    header.inlineData = attribute.sub(16, attribute.size() - 16);
    return header;
}

HfsDecmpfsHeader::Method HfsDecmpfsHeader::method() const {
    switch (type) {
        case 1: return Method::Stored;
        case 3: case 4: return Method::Zlib;
        case 7: case 8: return Method::Lzvn;
        case 11: case 12: return Method::Lzfse;
        default: return Method::Unknown;
    }
}

std::vector<HfsCompressedChunk> zlibForkChunks(ByteView head) {
    std::vector<HfsCompressedChunk> chunks;
    const std::uint64_t table = std::uint64_t{head.be32(0)} + 4;
    const std::uint32_t count = head.le32(table);
    if (!head.ok() || !head.has(table + 4, std::uint64_t{count} * 8)) return chunks;
    for (std::uint32_t i = 0; i < count; ++i)
        chunks.push_back({table + head.le32(table + 4 + 8 * i), head.le32(table + 8 + 8 * i)});
    return chunks;
}

std::vector<HfsCompressedChunk> lzvnForkChunks(ByteView head, std::size_t count) {
    std::vector<HfsCompressedChunk> chunks;
    if (!head.has(0, (count + 1) * 4)) return chunks;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t start = head.le32(4 * i);
        const std::uint32_t end = head.le32(4 * i + 4);
        if (end < start) break;
        chunks.push_back({start, end - start});
    }
    return chunks;
}

HfsDecodeResult writeDecmpfsContent(const HfsDecmpfsHeader& header, std::uint64_t forkSize, const HfsForkRead& readFork,
                                    ByteSink& sink) {
    const HfsDecmpfsHeader::Method method = header.method();
    if (method == HfsDecmpfsHeader::Method::Lzfse) return HfsDecodeResult::Lzfse;
    if (method == HfsDecmpfsHeader::Method::Unknown) return HfsDecodeResult::UnknownMethod;
    const std::uint64_t size = header.uncompressedSize;
    const std::uint64_t chunkCount = (size + HfsDecmpfsHeader::kChunkSize - 1) / HfsDecmpfsHeader::kChunkSize;

    // Inline content is one chunk; a resource fork's are listed at its start.
    std::vector<HfsCompressedChunk> chunks;
    std::vector<std::uint8_t> head;
    if (header.inResourceFork()) {
        const std::uint64_t tableBytes = method == HfsDecmpfsHeader::Method::Zlib
                                             ? 0x100 + 8 + 8 * chunkCount  // the resource data sits at 0x100
                                             : 4 * (chunkCount + 1);
        head.resize(static_cast<std::size_t>(std::min({tableBytes, forkSize, kTableLimit})));
        if (readFork(0, head)) {
            const ByteView view(head.data(), head.size());
            chunks = method == HfsDecmpfsHeader::Method::Zlib ? zlibForkChunks(view)
                                                             : lzvnForkChunks(view, static_cast<std::size_t>(chunkCount));
        }
    } else if (chunkCount > 1) {
        return HfsDecodeResult::Damaged;  // inline data is never more than one chunk
    }

    Inflater inflater;
    std::vector<std::uint8_t> output(HfsDecmpfsHeader::kChunkSize);
    std::vector<std::uint8_t> stored;
    bool damaged = false;
    for (std::uint64_t k = 0; k < chunkCount; ++k) {
        const auto expected = static_cast<std::size_t>(std::min(HfsDecmpfsHeader::kChunkSize, size - k * HfsDecmpfsHeader::kChunkSize));
        const std::span<std::uint8_t> piece(output.data(), expected);
        bool decoded = false;
        if (!header.inResourceFork()) {
            decoded = decodeChunk(method, header.inlineData, piece, inflater);
        } else if (k < chunks.size() && chunks[k].size <= HfsDecmpfsHeader::kChunkSize * 2 &&
                   chunks[k].offset + chunks[k].size <= forkSize) {
            stored.resize(chunks[k].size);
            if (readFork(chunks[k].offset, stored))
                decoded = decodeChunk(method, ByteView(stored.data(), stored.size()), piece, inflater);
        } else {
            std::fill(piece.begin(), piece.end(), 0);
        }
        damaged = damaged || !decoded;
        if (!sink.write(piece.data(), piece.size())) return HfsDecodeResult::SinkRefused;
    }
    return damaged ? HfsDecodeResult::Damaged : HfsDecodeResult::Written;
}

}  // namespace quillon
