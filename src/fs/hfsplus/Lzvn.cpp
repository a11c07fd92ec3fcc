// LZVN, one of the compressions HFS+ keeps compressed files in.
//
// A stream is a run of opcodes. Each copies some literal bytes that follow it and/or
// a match from earlier output; the first byte says which:
//   LLMMMDDD DDDDDDDD            small distance: L literals, M+3 match, 11-bit distance
//   LLMMM111 DDDDDDDD DDDDDDDD   large distance: 16-bit distance
//   LLMMM110                     the previous distance again (L = 0: end, nop, undefined)
//   101LLMMM DDDDDDMM DDDDDDDD   medium distance: 5-bit match less 3, 14-bit distance
//   1110LLLL / 11100000 LLLLLLLL literals only (1-15, or 16 more than the byte)
//   1111MMMM / 11110000 MMMMMMMM match only, at the previous distance
//   0111xxxx, 1101xxxx           undefined
#include "fs/hfsplus/Lzvn.h"

namespace quillon {

namespace {

class LzvnDecoder {
public:
    LzvnDecoder(ByteView input, std::span<std::uint8_t> output) : in(input), out(output) {}

    std::size_t run() {
        while (position < in.size()) {
            const std::uint8_t op = in.u8(position);
            if (!step(op)) break;
        }
        return produced;
    }

private:
    // One opcode; false ends the stream.
    bool step(std::uint8_t op) {
        if (op == 0xE0) return need(2) && literalsThenMatch(2, in.u8(position + 1) + 16u, 0, distance);
        if ((op & 0xF0) == 0xE0) return literalsThenMatch(1, op & 0x0Fu, 0, distance);
        if (op == 0xF0) return need(2) && literalsThenMatch(2, 0, in.u8(position + 1) + 16u, distance);
        if ((op & 0xF0) == 0xF0) return literalsThenMatch(1, 0, op & 0x0Fu, distance);
        if ((op & 0xF0) == 0x70 || (op & 0xF0) == 0xD0) return false;
        if ((op & 0xE0) == 0xA0) {
            if (!need(3)) return false;
            const std::uint16_t word = in.le16(position + 1);
            const unsigned match = (((op & 0x07u) << 2) | (word & 0x03u)) + 3;
            return literalsThenMatch(3, (op >> 3) & 0x03u, match, word >> 2);
        }
        const unsigned literals = op >> 6;
        const unsigned match = ((op >> 3) & 0x07u) + 3;
        switch (op & 0x07) {
            case 7:
                return need(3) && literalsThenMatch(3, literals, match, in.le16(position + 1));
            case 6:
                if (literals == 0) {
                    if (op == 0x0E || op == 0x16) return ++position, true;  // nop
                    return false;  // 0x06 ends the stream; the rest are undefined
                }
                return literalsThenMatch(1, literals, match, distance);
            default:
                return need(2) && literalsThenMatch(2, literals, match, ((op & 0x07u) << 8) | in.u8(position + 1));
        }
    }

    bool need(std::size_t bytes) const { return in.has(position, bytes); }

    // The opcode's `size` bytes, then `literals` bytes copied from the input, then
    // `match` bytes from `newDistance` back in the output.
    bool literalsThenMatch(std::size_t size, std::size_t literals, std::size_t match, std::size_t newDistance) {
        if (!in.has(position, size + literals)) return false;
        position += size;
        for (std::size_t k = 0; k < literals; ++k) {
            if (produced == out.size()) return false;
            out[produced++] = in.u8(position++);
        }
        if (match == 0) return true;
        distance = newDistance;
        if (distance == 0 || distance > produced) return false;
        // Byte by byte: a match that overlaps its source repeats what it has just written.
        for (std::size_t k = 0; k < match; ++k) {
            if (produced == out.size()) return false;
            out[produced] = out[produced - distance];
            ++produced;
        }
        return true;
    }

    ByteView in;
    std::span<std::uint8_t> out;
    std::size_t position = 0;
    std::size_t produced = 0;
    std::size_t distance = 0;
};

}  // namespace

std::size_t decompressLzvn(ByteView input, std::span<std::uint8_t> output) {
    return LzvnDecoder(input, output).run();
}

}  // namespace quillon
