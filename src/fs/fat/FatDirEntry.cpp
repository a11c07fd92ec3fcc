// A 32-byte FAT directory slot: a short entry, or a piece of a long name.
#include "fs/fat/FatDirEntry.h"

#include "base/NameCodec.h"

namespace quillon {

namespace {

// Drops the space padding that fills the fixed-width name and extension.
std::u16string trimmedRight(std::u16string text) {
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
}

// Only ASCII A–Z is lowered; other characters pass through unchanged.
char16_t lowered(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

std::u16string FatDirEntry::shortName() const {
    std::u16string base;
    std::u16string extension;
    for (std::size_t i = 0; i < 11; ++i) {
        const std::uint8_t byte = raw.u8(i);
        char16_t c = cp437ToUtf16(byte);
        // A deleted slot's first byte is shown as U+FFE5, not as the code page character.
        if (i == 0 && byte == kDeletedMark) c = u'\uFFE5';
        // 0x05 stands in the slot for a first character whose byte is really 0xE5.
        if (i == 0 && byte == 0x05) c = cp437ToUtf16(kDeletedMark);  // a real 0xE5 first character
        if (i < 8) {
            // Flag 0x08 lowers the 8-character base and flag 0x10 lowers the extension, each on
            // its own.
            base += (caseFlags & 0x08) ? lowered(c) : c;
        } else {
            extension += (caseFlags & 0x10) ? lowered(c) : c;
        }
    }
    base = trimmedRight(base);
    extension = trimmedRight(extension);
    // No dot is added when the extension is blank, so "README" with a blank extension stays
    // "README".
    return extension.empty() ? base : base + u"." + extension;
}

std::u16string FatDirEntry::longNamePiece() const {
    // The 13 UTF-16 characters sit in three runs, at bytes 1–10, 14–25 and 28–31; the bytes
    // between them hold other fields.
    static constexpr std::size_t kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::u16string piece;
    for (const std::size_t offset : kOffsets) {
        const char16_t c = static_cast<char16_t>(raw.le16(offset));
        // Characters stop at the first zero; a piece with no zero gives all 13.
        if (c == 0) break;
        piece += c;
    }
    return piece;
}

}  // namespace quillon
