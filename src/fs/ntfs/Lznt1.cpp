// LZNT1, the compression of NTFS: one compression unit at a time.
//
// A unit is a run of chunks, each with a 16-bit header: bits 0-11 the chunk's stored
// length less one, bit 15 set when the chunk is compressed. A compressed chunk is a
// sequence of flag bytes, each governing eight items: a literal byte (bit clear) or a
// 16-bit back-reference (bit set) whose split between displacement and length
// depends on how far into the chunk's output it stands.
#include "fs/ntfs/Lznt1.h"

namespace quillon {

namespace {

constexpr std::uint16_t kLengthMask = 0x0FFF;
constexpr std::uint16_t kCompressedFlag = 0x8000;

// Bits of a token that hold the length, for a token at `position` in its chunk's
// output: twelve near the start, one fewer each time the distance doubles past 16.
unsigned lengthBits(std::size_t position) {
    unsigned bits = 12;
    if (position == 0) return bits;
    for (std::size_t distance = position - 1; distance >= 16 && bits > 4; distance >>= 1) --bits;
    return bits;
}

}  // namespace

std::size_t decompressLznt1(ByteView input, std::span<std::uint8_t> output) {
    const std::uint8_t* in = input.data();
    const std::size_t inputLength = input.size();
    std::size_t i = 0;
    std::size_t produced = 0;
    while (i + 1 < inputLength) {
        const std::uint16_t header = static_cast<std::uint16_t>(in[i] | (in[i + 1] << 8));
        if ((header & kLengthMask) == 0) break;
        const std::size_t end = i + 3 + (header & kLengthMask);
        if (end > inputLength) break;
        const std::size_t chunkStart = produced;
        i += 2;
        if (!(header & kCompressedFlag) && (header & kLengthMask) == kLengthMask) {
            // A chunk stored as it is: 4,096 bytes.
            for (; i < end; ++i) {
                if (produced == output.size()) return produced;
                output[produced++] = in[i];
            }
            continue;
        }
        while (i < end) {
            const std::uint8_t flags = in[i++];
            for (int bit = 0; bit < 8 && i < end; ++bit) {
                if (!(flags & (1u << bit))) {
                    if (produced == output.size()) return produced;
                    output[produced++] = in[i++];
                    continue;
                }
                if (i + 2 > end) return produced;
                const std::uint16_t token = static_cast<std::uint16_t>(in[i] | (in[i + 1] << 8));
                i += 2;
                const unsigned bits = lengthBits(produced - chunkStart);
                const std::size_t displacement = (token >> bits) + 1u;
                const std::size_t length = (token & ((1u << bits) - 1u)) + 3u;
                if (displacement > produced) return produced;  // before the unit's start
                const std::size_t room = output.size() - produced;
                const std::size_t copy = length < room ? length : room;
                std::uint8_t* target = output.data() + produced;
                const std::uint8_t* source = target - displacement;
                // Byte by byte: a copy that overlaps its source repeats what it has just written.
                for (std::size_t k = 0; k < copy; ++k) target[k] = source[k];
                produced += copy;
                if (copy < length) return produced;
            }
        }
    }
    return produced;
}

}  // namespace quillon
