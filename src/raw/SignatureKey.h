// What the catalogues hand the carving engine: per record a search key (what a sector
// is compared with) and an entry (what a found file is), numbered in load order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ResultTree.h"

namespace quillon {

struct FormatCheck;

struct SearchKey {
    std::u16string extension;
    std::uint8_t extensionLength = 0;
    std::vector<std::uint8_t> startSignature;  // at most 10 bytes
    std::vector<std::uint8_t> endSignature;    // at most 10 bytes; empty = none
    std::size_t entryNumber = 0;
    std::int32_t startOffset = 0;
};

struct CarveEntry {
    std::size_t startLength = 0;
    std::size_t endLength = 0;
    std::u16string extension;
    std::int32_t sizeFieldOffset = -1;  // -1: the file carries no size
    std::int32_t sizeFieldWidth = 0;
    std::int32_t headerSize = 0;
    bool sizeIncludesHeader = false;
    std::int64_t approxSize = 0;
    std::int64_t skipSize = 0;
    std::u16string category;
    TreeItem categoryItem = kNoItem;  // filled when the scan starts
    // The default catalogue's types are checked by their own structure; a user's are not.
    const FormatCheck* formatCheck = nullptr;
};

struct CarveSettings {
    std::vector<SearchKey> keys;
    std::vector<CarveEntry> entries;
};

}  // namespace quillon
