// GZIP: the only way to a member's end is through its deflate stream, so it is
// inflated (and the output thrown away); the trailer's CRC and size must match what
// came out. Members that follow one another make one file.
#include <zlib.h>

#include <array>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

// Past the gzip member at `at`, or nullopt when it does not hold.
std::optional<std::int64_t> pastMember(CandidateBytes& bytes, std::int64_t at) {
    const ByteView head = bytes.at(at, 10);
    if (!head.ok() || head.u8(0) != 0x1F || head.u8(1) != 0x8B || head.u8(2) != 8 || (head.u8(3) & 0xE0)) return std::nullopt;
    z_stream stream{};
    // Raw deflate after the header zlib reads itself (windowBits 16 + 15).
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::array<std::uint8_t, 1 << 16> out{};
    std::int64_t in = at;
    int status = Z_OK;
    while (status == Z_OK) {
        const ByteView view = bytes.ahead(in);
        if (view.size() == 0) break;
        stream.next_in = const_cast<Bytef*>(view.data());
        stream.avail_in = static_cast<uInt>(view.size());
        while (stream.avail_in > 0 && status == Z_OK) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = inflate(&stream, Z_NO_FLUSH);
        }
        in += static_cast<std::int64_t>(view.size() - stream.avail_in);
    }
    inflateEnd(&stream);
    // zlib has checked the trailer's CRC and size by the stream's end.
    if (status != Z_STREAM_END) return std::nullopt;
    return in;
}

}  // namespace

CheckResult checkGzip(CandidateBytes& bytes) {
    auto end = pastMember(bytes, 0);
    if (!end) return bytes.at(0, 3).matches(0, "\x1F\x8B\x08") ? damaged(0) : notThisType();
    while (const auto next = pastMember(bytes, *end)) end = next;
    return whole(*end);
}

}  // namespace quillon
