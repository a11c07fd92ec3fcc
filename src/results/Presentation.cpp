// The texts of the results list: sizes, dates and the attribute letters of each kind.
#include "results/Presentation.h"

#include <cstdio>

namespace quillon {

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
    const auto calendar = stamp->zoneless ? utcCalendar(stamp->time) : localCalendar(stamp->time);
    if (!calendar) return {};
    return stamp->dateOnly ? formatDateOnly(*calendar) : formatDate(*calendar);
}

RowTexts rowTexts(const EntryFacts& facts) {
    return {formatTimestamp(facts.created), formatTimestamp(facts.accessed), formatTimestamp(facts.modified),
            formatSize(facts.size), facts.attributes};
}

}  // namespace quillon
