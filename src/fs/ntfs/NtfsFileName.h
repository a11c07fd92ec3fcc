// The value of a $FILE_NAME attribute: the parent folder, the allocated size, the
// flags and the name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/ByteView.h"

namespace quillon {

struct NtfsFileName {
    static constexpr std::uint32_t kDirectoryFlag = 0x10000000;

    std::int64_t parentRecord = 0;       // 0x00: the low 48 bits of the reference, sign-extended from bit 47
    std::uint64_t allocatedSize = 0;     // 0x28
    std::uint32_t flags = 0;             // 0x38: file attributes in the low 16 bits
    std::uint8_t nameSpace = 0;          // 0x41: 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS in one
    std::optional<std::u16string> name;  // 0x40 length in characters, 0x42 the UTF-16 name

    bool isDirectory() const { return flags & kDirectoryFlag; }
    // The short name Windows keeps beside a long one; the two are one link.
    bool isDosOnly() const { return nameSpace == 2; }

    // Nullopt for a value shorter than its fixed part. A name that would run past
    // the value is no name; every length up to 255 is one.
    static std::optional<NtfsFileName> parse(ByteView value);
};

}  // namespace quillon
