// The value of a $STANDARD_INFORMATION attribute: the times the list shows.
#pragma once

#include <cstdint>
#include <optional>

#include "base/ByteView.h"

namespace quillon {

struct NtfsStandardInformation {
    std::uint64_t created = 0;   // 0x00, FILETIME
    std::uint64_t modified = 0;  // 0x08
    std::uint64_t accessed = 0;  // 0x18

    // Nullopt for a value shorter than the four times it starts with.
    static std::optional<NtfsStandardInformation> parse(ByteView value) {
        if (!value.has(0, 0x20)) return std::nullopt;
        return NtfsStandardInformation{value.le64(0x00), value.le64(0x08), value.le64(0x18)};
    }
};

}  // namespace quillon
