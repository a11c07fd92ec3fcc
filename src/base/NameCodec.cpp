// Conversions of on-disk names to the UTF-8 used at the edges.
#include "base/NameCodec.h"

namespace quillon {

namespace {

// Writes one code point as 1 to 4 UTF-8 bytes, chosen by its size. E.g. U+00E9 takes the two-byte
// branch: 0xE9 >> 6 = 3 gives 0xC3, and 0xE9 & 0x3F = 0x29 gives 0xA9. Its only caller passes no
// value above 0x10FFFF.
void appendCodePoint(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A high unit followed by a low unit is one code point above U+FFFF; either unit alone is an
// error.
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Each UTF-16 unit makes at least one byte, so the input length is a lower bound for the
    // output.
    out.reserve(text.size());
    appendUtf8(out, text);
    return out;
}

void appendUtf8(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A pair combines as 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00). E.g. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the low unit is then skipped.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendCodePoint(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // A lone high unit, or a low unit with no high unit before it, becomes U+FFFD.
            appendCodePoint(out, 0xFFFD);
        } else {
            appendCodePoint(out, unit);
        }
    }
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // A UTF-8 byte never yields more than one UTF-16 unit (four bytes give two), so the input
    // length is an upper bound.
    out.reserve(text.size());
    appendUtf16(out, text);
    return out;
}

void appendUtf16(std::u16string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        // The code stays U+FFFD with extra 0 for a lead byte that no branch below accepts
        // (0x80-0xC1, 0xF5-0xFF), so only that byte is replaced.
        char32_t code = 0xFFFD;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            extra = 1;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            extra = 2;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            extra = 3;
        }
        if (extra > 0) {
            // The lead byte keeps only its payload bits: 0x3F >> extra gives 0x1F, 0x0F or 0x07
            // for 2-, 3- or 4-byte sequences.
            code = lead & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) {
                const bool continues = i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
                // A truncated sequence becomes U+FFFD. Only the lead byte and the continuation
                // bytes seen so far are consumed. E.g. E2 82 41 gives U+FFFD for E2 82, then 'A'.
                if (!continues) {
                    code = 0xFFFD;
                    extra = k - 1;
                    break;
                }
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            // Code points beyond U+10FFFF and surrogates encoded in UTF-8 are replaced.
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        }
        i += static_cast<std::size_t>(extra) + 1;
        // Above U+FFFF a surrogate pair is written. E.g. U+1F600 minus 0x10000 is 0xF600, giving
        // 0xD800 + 0x3D and 0xDC00 + 0x200.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
}

char16_t cp437ToUtf16(std::uint8_t byte) {
    // The upper half of code page 437: accented letters, box drawing, Greek, symbols.
    static constexpr char16_t kUpper[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
        0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
        0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
        0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
        0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
        0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
        0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
        0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
        0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    // Bytes below 0x80 map to the same code unit. The others index the table from 0x80, so byte
    // 0x80 takes its first entry.
    return byte < 0x80 ? static_cast<char16_t>(byte) : kUpper[byte - 0x80];
}

std::u16string_view untilNul(std::u16string_view text) {
    const auto end = text.find(u'\0');
    // Without a NUL, the whole text is returned.
    return end == std::u16string_view::npos ? text : text.substr(0, end);
}

std::string visibleUtf8(std::string_view bytes) {
    std::string shown;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte fixes the sequence length from the same ranges appendUtf16 accepts; 0
        // marks a byte that cannot start a sequence.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                   : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        // Only the shape is checked: the bytes must all exist, and each byte after the lead must
        // be a continuation byte.
        for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (valid) {
            shown.append(bytes, i, length);
            i += length;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[lead >> 4];
            shown += kHex[lead & 0xF];
            ++i;
        }
    }
    return shown;
}

}  // namespace quillon
