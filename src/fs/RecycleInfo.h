// The $I file of a recycled item: the item's former full path.
#pragma once

#include <optional>
#include <string>

#include "base/ByteView.h"
#include "base/NameCodec.h"

namespace quillon {

// Version 1 ($I of older systems) keeps the path at byte 24 as a zero-terminated
// UTF-16LE string in a fixed field; version 2 keeps a 4-byte character count at 24
// and the path from 28.
inline std::optional<std::u16string> recycledPath(ByteView info) {
    if (!info.has(0, 26)) return std::nullopt;
    const std::uint64_t version = info.le64(0);
    std::size_t start = 24;
    std::size_t units = (info.size() - 24) / 2;
    if (version == 2) {
        start = 28;
        units = std::min<std::size_t>(info.le32(24), info.size() > 28 ? (info.size() - 28) / 2 : 0);
    }
    const std::u16string path(untilNul(info.utf16le(start, units)));
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace quillon
