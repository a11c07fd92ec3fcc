// Conversions of on-disk names to the UTF-8 used at the edges.
#include "fs/NameCodec.h"

namespace quillon {

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes: the lead byte's high bits give the length and each
// continuation byte carries 6 bits. For example, U+00E9 is below 0x800, so it becomes 0xC3 (0xC0 |
// 0x03) followed by 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, char32_t code) {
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

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// A valid surrogate pair is combined into one code point, and any lone surrogate becomes U+FFFD.
// For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // Skips the low surrogate that was just consumed.
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Each malformed sequence becomes one U+FFFD. This covers stray continuation bytes and the lead
// bytes 0xC0, 0xC1 and 0xF5 and above, each of which consumes just its own byte.
std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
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
            // This keeps the lead byte's payload bits: 5 bits for 2-byte forms, 4 for 3-byte forms
            // and 3 for 4-byte forms.
            code = lead & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) {
                const bool continues = i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
                if (!continues) {
                    code = 0xFFFD;
                    // The continuation bytes already read are consumed with the lead, and the
                    // breaking byte starts the next round. For example, with E2 82 41, i advances
                    // by 2 and 0x41 is then decoded on its own.
                    extra = k - 1;
                    break;
                }
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            // Values above 0x10FFFF and encoded surrogates are replaced.
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        }
        i += static_cast<std::size_t>(extra) + 1;
        // Code points above the BMP are split into a surrogate pair, the reverse of the
        // combination in utf16ToUtf8.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

// The result views the same storage, cut at the first NUL; if there is no NUL, it is the whole
// text.
std::u16string_view untilNul(std::u16string_view text) {
    const auto end = text.find(u'\0');
    return end == std::u16string_view::npos ? text : text.substr(0, end);
}

}  // namespace quillon
