// HFS+ compressed files: LZVN streams encoded by hand opcode by opcode, and the
// decmpfs layouts (inline and resource fork, zlib and LZVN, stored chunks, LZFSE)
// decoded to their content, next to damaged ones.
#include "fs/hfsplus/HfsDecmpfs.h"
#include "fs/hfsplus/HfsAttributeRecord.h"
#include "fs/hfsplus/Lzvn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <zlib.h>

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// These helpers build byte streams and read output as text. operator+ takes its left side by
// value, so chained additions append to a fresh copy.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// This is an end-of-stream opcode padded to eight bytes, and the cases append it to mark where a
// stream properly ends.
const Bytes kEnd = {0x06, 0, 0, 0, 0, 0, 0, 0};
// 300 bytes that do not repeat within a match's reach.
std::string pattern() {
    std::string out;
    // Because 7 and 53 share no factor, the characters cycle with period 53 through 'A' plus 0 to
    // 52, so no byte repeats within any 53-byte window.
    for (int i = 0; i < 300; ++i) out += static_cast<char>('A' + (i * 7) % 53);
    return out;
}

// Decodes into a zero-filled buffer of capacity bytes and keeps only the prefix that
// decompressLzvn reports as written, so a stream that stops early shows up as a shorter string.
std::string lzvn(const Bytes& stream, std::size_t capacity = 4096) {
    Bytes output(capacity);
    return std::string(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(decompressLzvn(
                                                             ByteView(stream.data(), stream.size()), output)));
}

TEST(Lzvn, EachKindOfOpcode) {
    const std::string p = pattern();
    const struct {
        const char* what;
        Bytes stream;
        std::string expected;
    } cases[] = {
        {"small literal, small distance overlapping itself", Bytes{0xE3} + bytesOf("abc") + Bytes{0x30, 0x03} + kEnd,
         "abcabcabcabc"},
        {"literals inside a small-distance opcode, nops, small match at the previous distance",
         Bytes{0x80, 0x02} + bytesOf("xy") + Bytes{0x0E, 0x16, 0xF2} + kEnd, "xyxyxyx"},
        {"medium distance: five match bits split over two bytes",
         Bytes{0xE5} + bytesOf("01234") + Bytes{0xAC, 0x15, 0x00} + bytesOf("z") + kEnd,
         "01234z1234z1234z1234z1234z"},
        {"large literals, large distance, previous distance with a literal, large match",
         Bytes{0xE0, 0xFF} + bytesOf(p.substr(0, 271)) + Bytes{0xE0, 0x0D} + bytesOf(p.substr(271)) +
             Bytes{0x27, 0x2C, 0x01} + Bytes{0x46} + bytesOf("Q") + Bytes{0xF0, 0x04} + kEnd,
         p + p.substr(0, 7) + "Q" + p.substr(8, 3) + p.substr(11, 20)},
        {"an undefined opcode ends the stream", Bytes{0xE2} + bytesOf("ab") + Bytes{0x70, 0xE1} + bytesOf("c"), "ab"},
        {"a match before the output's start", Bytes{0xE1} + bytesOf("a") + Bytes{0x30, 0x05}, "a"},
        {"a match before any distance was given", Bytes{0xE1} + bytesOf("a") + Bytes{0xF1}, "a"},
        {"literals cut off", Bytes{0xE5} + bytesOf("ab"), ""},
        {"the end opcode first", kEnd + Bytes{0xE1} + bytesOf("a"), ""},
        {"no stream", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lzvn(c.stream), c.expected) << c.what;
    // With room for only five bytes, the twelve-byte output of the first case is cut to its first
    // five.
    EXPECT_EQ(lzvn(cases[0].stream, 5), "abcab") << "a full output";
}

// Little-endian words serve the decmpfs header and the chunk tables, and big-endian words serve
// the resource fork header.
Bytes le32(std::uint32_t v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)}; }
Bytes be32(std::uint32_t v) { return {Bytes::value_type(v >> 24), Bytes::value_type(v >> 16), Bytes::value_type(v >> 8), Bytes::value_type(v)}; }

// Builds the 16-byte decmpfs header: magic, compression type, then the uncompressed size as a
// 64-bit little-endian value whose high word is always zero here, so sizes of 4 GiB or more cannot
// be built. Any payload follows the header.
Bytes decmpfs(std::uint32_t type, std::uint64_t size, const Bytes& data = {}) {
    return bytesOf("fpmc") + le32(type) + le32(static_cast<std::uint32_t>(size)) + le32(0) + data;
}

Bytes zlibOf(const std::string& text) {
    // compressBound gives the worst-case output size, and the buffer is then cut to the length
    // that compress2 reports.
    Bytes out(compressBound(text.size()));
    uLongf length = out.size();
    compress2(out.data(), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    out.resize(length);
    return out;
}

// A resource fork holding one 'cmpf' resource: the 256-byte header area, the data
// (its length, the chunk count and table, the chunks), a minimal map.
Bytes zlibFork(const std::vector<Bytes>& chunks) {
    Bytes table = le32(static_cast<std::uint32_t>(chunks.size()));
    // Chunk offsets count from the start of the table, which holds the count plus eight bytes per
    // chunk, so two chunks put the first one at 4 + 16 = 20.
    std::uint32_t at = 4 + 8 * static_cast<std::uint32_t>(chunks.size());
    Bytes body;
    for (const Bytes& chunk : chunks) {
        table = table + le32(at) + le32(static_cast<std::uint32_t>(chunk.size()));
        body = body + chunk;
        at += static_cast<std::uint32_t>(chunk.size());
    }
    const Bytes data = table + body;
    // The data length includes the four-byte length word written just before the data.
    const auto dataLength = static_cast<std::uint32_t>(4 + data.size());
    // The big-endian fork header gives the data at 0x100, the map right after the data, the data's
    // length, and a 50-byte map.
    Bytes header = be32(0x100) + be32(0x100 + dataLength) + be32(dataLength) + be32(50);
    header.resize(0x100, 0);
    // The header is zero-padded to 256 bytes so the length word lands at 0x100, and 50 zero bytes
    // fill the map's declared length.
    return header + be32(static_cast<std::uint32_t>(data.size())) + data + Bytes(50, 0);
}

Bytes lzvnFork(const std::vector<Bytes>& chunks) {
    Bytes offsets;
    // An LZVN fork starts with n + 1 offsets, the last one marking the end of the final chunk, so
    // two chunks put the first one at 12.
    auto at = static_cast<std::uint32_t>(4 * (chunks.size() + 1));
    Bytes body;
    for (const Bytes& chunk : chunks) {
        offsets = offsets + le32(at);
        body = body + chunk;
        at += static_cast<std::uint32_t>(chunk.size());
    }
    return offsets + le32(at) + body;
}

TEST(HfsDecmpfs, ContentOfEachLayout) {
    const std::string text = "compressed by the file system, decoded by us. ";
    std::string big;
    while (big.size() < 70000) big += text + std::to_string(big.size());
    // big is trimmed to exactly 70000 bytes, so the zlib fork splits into a full 65536-byte chunk
    // and a 4464-byte tail.
    big.resize(70000);
    const std::string tail = big.substr(65536);
    // This is the same stream as the first LZVN case and decodes to twelve bytes.
    const Bytes repeat = Bytes{0xE3} + bytesOf("abc") + Bytes{0x30, 0x03} + kEnd;
    const struct {
        const char* what;
        Bytes attribute;
        Bytes fork;
        std::string expected;
        HfsDecodeResult result;
    } cases[] = {
        {"stored after the header (type 1)", decmpfs(1, 5, bytesOf("plain")), {}, "plain", HfsDecodeResult::Written},
        {"zlib inline (3)", decmpfs(3, text.size(), zlibOf(text)), {}, text, HfsDecodeResult::Written},
        {"zlib inline, stored (first byte 0xFF)", decmpfs(3, 4, Bytes{0xFF} + bytesOf("kept")), {}, "kept",
         HfsDecodeResult::Written},
        {"LZVN inline (7)", decmpfs(7, 12, repeat), {}, "abcabcabcabc", HfsDecodeResult::Written},
        {"LZVN inline, stored (first byte 0x06)", decmpfs(7, 4, Bytes{0x06} + bytesOf("kept")), {}, "kept",
         HfsDecodeResult::Written},
        {"zlib resource fork (4): a compressed and a stored chunk", decmpfs(4, big.size()),
         zlibFork({zlibOf(big.substr(0, 65536)), Bytes{0xFF} + bytesOf(tail)}), big, HfsDecodeResult::Written},
        {"LZVN resource fork (8): a stored and a compressed chunk", decmpfs(8, 65536 + 12),
         lzvnFork({Bytes{0x06} + bytesOf(big.substr(0, 65536)), repeat}), big.substr(0, 65536) + "abcabcabcabc",
         HfsDecodeResult::Written},
        {"LZFSE (11) is not decoded", decmpfs(11, 4, bytesOf("bvx2")), {}, "", HfsDecodeResult::Lzfse},
        {"LZFSE (12) is not decoded", decmpfs(12, 70000), {}, "", HfsDecodeResult::Lzfse},
        {"an unknown type", decmpfs(99, 4), {}, "", HfsDecodeResult::UnknownMethod},
        {"a chunk beyond the fork: zeros in its place", decmpfs(8, 65536 + 4),
         lzvnFork({Bytes{0x06} + bytesOf(big.substr(0, 65536))}), big.substr(0, 65536) + std::string(4, '\0'),
         HfsDecodeResult::Damaged},
        {"damaged zlib: zeros, the size kept", decmpfs(3, 6, Bytes{0x78, 0x9C, 0x01}), {}, std::string(6, '\0'),
         HfsDecodeResult::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto header = HfsDecmpfsHeader::parse(ByteView(c.attribute.data(), c.attribute.size()));
        ASSERT_TRUE(header);
        // Serves reads from the case's fork bytes and refuses any range past its end. Checking the
        // offset first keeps the subtraction from wrapping.
        const HfsForkRead read = [&c](std::uint64_t offset, std::span<std::uint8_t> out) {
            if (offset > c.fork.size() || out.size() > c.fork.size() - offset) return false;
            std::copy_n(c.fork.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
            return true;
        };
        // The sink holds 1 MiB, well above the largest expected output of 70000 bytes.
        MemorySink sink(1 << 20);
        // The fork size is passed separately so that content reaching past the fork can be caught:
        // the case with one chunk but a declared 65540 bytes gets four zero bytes and Damaged.
        EXPECT_EQ(writeDecmpfsContent(*header, c.fork.size(), read, sink), c.result);
        EXPECT_EQ(textOf(sink.bytes), c.expected);
    }
    // The magic in reversed byte order is refused, and so is a header one byte short of 16.
    const Bytes wrongMagic = bytesOf("cmpf") + Bytes(12, 0);
    EXPECT_FALSE(HfsDecmpfsHeader::parse(ByteView(wrongMagic.data(), wrongMagic.size())));
    EXPECT_FALSE(HfsDecmpfsHeader::parse(ByteView(wrongMagic.data(), 15)));
}

TEST(HfsDecmpfs, AttributeRecordsOfTheAttributesTree) {
    // Key: length, pad, file ID, start block, name; then an inline record.
    const std::u16string name = u"com.apple.decmpfs";
    // The key length counts the bytes after itself: pad 2, file ID 4, start block 4, name length
    // 2, and two per code unit, giving 12 + 2 * 17 = 46 here.
    Bytes record = Bytes{0, static_cast<std::uint8_t>(12 + 2 * name.size()), 0, 0} + be32(77) + be32(0) +
                   Bytes{0, static_cast<std::uint8_t>(name.size())};
    // Each code unit is written big-endian, which works here because every character of the name
    // fits in one byte.
    for (const char16_t unit : name) record = record + Bytes{0, static_cast<std::uint8_t>(unit)};
    // The inline record is type 0x10, eight zero bytes, then a data length of 20, which is the
    // 16-byte decmpfs header plus four payload bytes.
    record = record + be32(0x10) + Bytes(8, 0) + be32(20) + decmpfs(3, 4, bytesOf("Xabc"));
    const auto parsed = HfsAttributeRecord::parse(ByteView(record.data(), record.size()), 0);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fileId, 77u);
    EXPECT_EQ(parsed->name, name);
    EXPECT_EQ(parsed->data.size(), 20u);
    EXPECT_FALSE(HfsAttributeRecord::parse(ByteView(record.data(), 20), 0)) << "a key cut off";
    record[1] = 40;  // a key length that is not the name's
    EXPECT_FALSE(HfsAttributeRecord::parse(ByteView(record.data(), record.size()), 0));
}

}  // namespace
}  // namespace quillon
