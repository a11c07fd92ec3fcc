// What the advanced-input screen offers for a damaged volume (the structures its search
// found and the cluster sizes to try), and the choice the Advanced worker parses from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "volumes/FsKind.h"

namespace quillon {

struct AdvancedOffer {
    FsKind kind = FsKind::Unknown;               // the kind whose structures were searched
    std::string entryLabel;                      // "MFT_ENTRY:", "FAT_ENTRY:", "FAT32_ENTRY:", "FAT64_ENTRY:"
    std::vector<std::int64_t> entryPositions;    // "TFS :": volume byte positions, in the order found
    std::vector<std::string> sectorsPerCluster;  // "Sector Per Cluster :" texts (exFAT: shifts)
    bool offersHeap = false;                     // exFAT shows "Heap Offset :"
    std::vector<std::int64_t> heapPositions;     // "Heap Offset :": volume byte positions

    std::vector<std::string> entryItems() const;  // "MFT_ENTRY:0", "MFT_ENTRY:1", ...
    std::vector<std::string> heapItems() const;   // "HEAP_OFFSET_ENTRY:0", ...
};

// The selections of the three lists; -1 and an empty text mean no selection.
struct AdvancedChoice {
    std::int64_t entry = -1;
    std::string sectorsPerCluster;
    std::int64_t heap = -1;
};

constexpr char kHeapItemLabel[] = "HEAP_OFFSET_ENTRY:";
constexpr char kNoEntryFound[] = "No File system Entry Found.Process cannot be continue...";

// The search limit from "Please Enter Max File Systems to Find :": below 1 means 3.
std::int64_t advancedSearchLimit(std::int64_t maxFileSystems);

// A choice text as a whole non-negative number ("8" -> 8); nullopt for anything else.
std::optional<std::int64_t> choiceNumber(const std::string& text);

// An index into a list of `size` items, when it is one.
inline bool validChoice(std::int64_t index, std::size_t size) {
    return index >= 0 && static_cast<std::uint64_t>(index) < size;
}

}  // namespace quillon
