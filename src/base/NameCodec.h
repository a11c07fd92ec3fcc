// Conversions of on-disk names to the UTF-8 used at the edges (host paths, terminal, JSON).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
void appendUtf8(std::string& out, std::u16string_view text);

// Malformed sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
void appendUtf16(std::u16string& out, std::string_view text);

// Bytes that are UTF-8 by convention (ext names, link targets) as UTF-8 text: valid
// sequences kept, every other byte shown as "\xNN".
std::string visibleUtf8(std::string_view bytes);

// A byte of code page 437, the character set of FAT short names.
char16_t cp437ToUtf16(std::uint8_t byte);

// The text up to its first NUL code unit.
std::u16string_view untilNul(std::u16string_view text);

}  // namespace quillon
