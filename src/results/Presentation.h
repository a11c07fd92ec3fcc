// The texts the front ends show of what the engines found: sizes, dates and attribute
// letters of the results list, the questions before saving, the advanced search's counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fs/RecoveryEngine.h"
#include "base/TimeConvert.h"

namespace quillon {

// "%.2f GB", "%.2f MB", "%.2f KB" or "%lld Bytes".
std::string formatSize(std::uint64_t bytes);

// "MM/DD/YYYY  hh:mm AM|PM": hours 13 to 23 are PM less twelve, 0 to 12 stay AM.
std::string formatDate(const CalendarTime& time);
// "MM/DD/YYYY " (one trailing blank), for date-only stamps.
std::string formatDateOnly(const CalendarTime& time);
// A stamp as the list shows it: zoned times in the host's local zone; empty when the
// entry has none or the host cannot show it.
std::string formatTimestamp(const std::optional<Timestamp>& stamp);

// The list columns 1 to 5 of one entry.
struct RowTexts {
    std::string created;
    std::string accessed;
    std::string modified;
    std::string size;
    std::string attributes;
};
RowTexts rowTexts(const EntryFacts& facts);

// The question asked before a folder is saved.
std::string countQuestion(FsKind kind, std::uint64_t count);

// What the advanced-input screen says when its search ends: the count message, and
// the status line afterwards (empty leaves the status as it was).
std::string advancedOfferMessage(const AdvancedOffer& offer);
std::string advancedOfferStatus(const AdvancedOffer& offer);

}  // namespace quillon
