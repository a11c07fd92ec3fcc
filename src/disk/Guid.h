// A GUID as Microsoft formats store it: Data1, Data2 and Data3 little-endian, Data4
// as bytes; written as text "{6B8A...}" in VHDX parent locators.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ByteView.h"

namespace quillon {

struct Guid {
    std::array<std::uint8_t, 16> bytes{};

    static Guid at(ByteView view, std::size_t offset) {
        Guid guid;
        for (std::size_t i = 0; i < guid.bytes.size(); ++i) guid.bytes[i] = view.u8(offset + i);
        return guid;
    }

    // From the canonical text, with or without braces, in either case.
    static std::optional<Guid> fromText(std::string_view text);
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
    std::string text() const;

    bool isZero() const {
        for (const std::uint8_t b : bytes)
            if (b != 0) return false;
        return true;
    }
    bool operator==(const Guid&) const = default;
};

}  // namespace quillon
