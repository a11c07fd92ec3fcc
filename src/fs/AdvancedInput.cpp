// What the advanced-input screen offers, and the choice made among it.
#include "fs/AdvancedInput.h"

#include <charconv>

namespace quillon {

namespace {

// Labels are numbered from 0 in list order, so item i names position i: two heap positions give
// "HEAP_OFFSET_ENTRY:0" and "HEAP_OFFSET_ENTRY:1", and an empty list gives no items.
std::vector<std::string> numbered(const std::string& label, std::size_t count) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < count; ++i) items.push_back(label + std::to_string(i));
    return items;
}

}  // namespace

std::vector<std::string> AdvancedOffer::entryItems() const { return numbered(entryLabel, entryPositions.size()); }

std::vector<std::string> AdvancedOffer::heapItems() const { return numbered(kHeapItemLabel, heapPositions.size()); }

// Zero and negative counts both become 3; any count of 1 or more is kept as given.
std::int64_t advancedSearchLimit(std::int64_t maxFileSystems) { return maxFileSystems < 1 ? 3 : maxFileSystems; }

std::optional<std::int64_t> choiceNumber(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, code] = std::from_chars(text.data(), end, value);
    // Overflow (result_out_of_range), trailing text such as "8a" or "8 ", leading spaces, a plus
    // sign and negatives such as "-1" all give nullopt.
    if (text.empty() || code != std::errc() || stop != end || value < 0) return std::nullopt;
    return value;
}

}  // namespace quillon
