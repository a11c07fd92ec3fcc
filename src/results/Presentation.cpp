// The texts the front ends show of what the engines found: sizes, dates and attribute
// letters of the results list, the questions before saving, the advanced search's counts.
#include "results/Presentation.h"

#include <cstdio>

namespace quillon {

// Units are binary, and the first one the value reaches wins. 1536 bytes gives 1536 / 1024 = 1.5,
// so "1.50 KB"; exactly 1048576 gives "1.00 MB"; 1023 gives "1023 Bytes". Only the bytes case
// prints the integer itself, and it is below 1024 there, so the cast to long long cannot overflow.
std::string formatSize(std::uint64_t bytes) {
    const double value = static_cast<double>(bytes);
    char text[64];
    if (value / 1073741824.0 >= 1)
        std::snprintf(text, sizeof text, "%.2f GB", value / 1073741824.0);
    else if (value / 1048576.0 >= 1)
        std::snprintf(text, sizeof text, "%.2f MB", value / 1048576.0);
    else if (value / 1024.0 >= 1)
        std::snprintf(text, sizeof text, "%.2f KB", value / 1024.0);
    else
        std::snprintf(text, sizeof text, "%lld Bytes", static_cast<long long>(bytes));
    return text;
}

// Twelve is subtracted only from hour 13 upward. Hour 13 prints "01:.. PM", hour 12 prints "12:..
// AM" and hour 0 prints "00:.. AM". Two blanks separate the date from the time.
std::string formatDate(const CalendarTime& time) {
    char text[64];
    if (time.hour >= 13)
        std::snprintf(text, sizeof text, "%02d/%02d/%d  %02d:%02d PM", time.month, time.day, time.year, time.hour - 12,
                      time.minute);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%d  %02d:%02d AM", time.month, time.day, time.year, time.hour,
                      time.minute);
    return text;
}

std::string formatDateOnly(const CalendarTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%d ", time.month, time.day, time.year);
    return text;
}

std::string formatTimestamp(const std::optional<Timestamp>& stamp) {
    if (!stamp) return {};
    // Zoneless stamps go through the UTC calendar, so they show their fields as recorded; zoned
    // ones are shifted into the host's zone. A failed conversion gives an empty text, not a date.
    const auto calendar = stamp->zoneless ? utcCalendar(stamp->time) : localCalendar(stamp->time);
    if (!calendar) return {};
    return stamp->dateOnly ? formatDateOnly(*calendar) : formatDate(*calendar);
}

RowTexts rowTexts(const EntryFacts& facts) {
    // The brace order must follow RowTexts' field order. Attributes are passed through unchanged.
    return {formatTimestamp(facts.created), formatTimestamp(facts.accessed), formatTimestamp(facts.modified),
            formatSize(facts.size), facts.attributes};
}

std::string countQuestion(FsKind kind, std::uint64_t count) {
    // Only the NTFS screen capitalises it.
    const std::string opening = kind == FsKind::NTFS ? "Number" : "number";
    return opening + " of files found inside this folder = " + std::to_string(count) +
           " .Do you want to continue dumping these files..?";
}

namespace {

// The NTFS, FAT12, FAT16 and FAT32 messages share this tail. exFAT asks for two choices and has
// its own.
constexpr char kChooseAndParse[] = " . Please select the choice from combo box and click Parse button to proceed.";

}  // namespace

std::string advancedOfferMessage(const AdvancedOffer& offer) {
    // The count is the number of entry positions found; only exFAT also reports the heap
    // positions.
    const std::string entries = std::to_string(offer.entryPositions.size());
    switch (offer.kind) {
        case FsKind::NTFS: return "Number of MFT-ENTRY found = " + entries + kChooseAndParse;
        case FsKind::FAT12:
        case FsKind::FAT16: return "Number of FAT-ENTRY found = " + entries + kChooseAndParse;
        case FsKind::FAT32:
            if (offer.entryPositions.empty()) return "NO FAT  FAT32-ENTRY found ..";
            return "Number of FAT32-ENTRY found = " + entries + kChooseAndParse;
        case FsKind::exFAT:
            return "Number of FAT64-ENTRY found = " + entries + " and Number of HeapOffset-ENTRY found =  " +
                   std::to_string(offer.heapPositions.size()) +
                   "  . Please select the choice from ( Entry and Heap ) Combobox and click Parse button to proceed.";
        default: return {};
    }
}

std::string advancedOfferStatus(const AdvancedOffer& offer) {
    switch (offer.kind) {
        case FsKind::NTFS: return "Parsing done.Click next to continue.";
        case FsKind::FAT32:
            // A FAT32 search with no entries returns empty, so the status keeps its previous text
            // after the "NO FAT" message.
            if (offer.entryPositions.empty()) return {};
            return "Parsing done.Click Next to continue.";
        case FsKind::FAT12:
        case FsKind::FAT16:
        case FsKind::exFAT: return "Parsing done.Click Next to continue.";
        default: return {};
    }
}

}  // namespace quillon
