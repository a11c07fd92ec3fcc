// Quoting of UTF-8 text and writing of numbers for JSON output.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace quillon::cli {

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped.
inline void appendJsonQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(text, plain, text.size() - plain);
    out += '"';
}

// Appends a whole number in decimal, as JSON and the other listings write it.
template <typename Number>
void appendNumber(std::string& out, Number value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

inline std::string jsonQuoted(std::string_view text) {
    std::string out;
    appendJsonQuoted(out, text);
    return out;
}

}  // namespace quillon::cli
