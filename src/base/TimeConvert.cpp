// The time stamps of every kind as one UTC time, and back out.
#include "base/TimeConvert.h"

namespace quillon {

namespace {

// FILETIME ticks are 100 ns each, so ten million make a second.
constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 11'644'473'600;

// Days since 1970-01-01 to a civil date (proleptic Gregorian), valid for any int64 day.
CalendarTime civilFromSeconds(std::int64_t seconds) {
    // Floor division into days and second of day. C++ division truncates toward zero, so -1 s
    // first gives day 0 and rest -1, which is corrected to day -1 and rest 86399, i.e. 23:59:59
    // the day before.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days are recounted from 0000-03-01, so each year runs March to February and the leap day
    // ends it. Eras are 400-year blocks of 146097 days, floored for negative days. E.g. 0 s gives
    // days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and shiftedMonth 10, which
    // is 1970-01-01.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Removes the era's leap days before dividing by 365, which gives a year from 0 to 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March (0) in 153-day runs of five. Values 10 and 11 are January and
    // February, which belong to the next civil year.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    CalendarTime out;
    out.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    out.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest % 3600 / 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

}  // namespace

UtcTime fromFileTime(std::uint64_t fileTime) {
    // E.g. 116444736000000000 ticks is 11644473600 s, which the epoch offset turns into 0. The
    // leftover ticks times 100 are nanoseconds, at most 999999900.
    const auto wholeSeconds = static_cast<std::int64_t>(fileTime / kFileTimeTicksPerSecond);
    const auto ticks = static_cast<std::uint32_t>(fileTime % kFileTimeTicksPerSecond);
    return {wholeSeconds - kFileTimeEpochOffset, ticks * 100};
}

UtcTime fromUnixSeconds(std::int64_t seconds) { return {seconds, 0}; }

std::optional<UtcTime> fromCalendar(const CalendarTime& time) {
    // Rejects out-of-range months, days, hours, minutes and seconds before any arithmetic; the
    // year is not bounded.
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > kDaysInMonth[time.month - 1] ||
        time.hour > 23 || time.minute > 59 || time.second > 59 || time.hour < 0 || time.minute < 0 || time.second < 0)
        return std::nullopt;
    // Days from 1970-01-01 to a civil date (proleptic Gregorian).
    const std::int64_t year = time.year - (time.month <= 2 ? 1 : 0);
    // The inverse of civilFromSeconds. The year is shifted to start in March, and dayOfYear counts
    // from 1 March (March gives 0, January 306). E.g. 1970-01-01 gives year 1969, era 4, yearOfEra
    // 369, dayOfEra 135080, days 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (time.month + (time.month > 2 ? -3 : 9)) + 2) / 5 + time.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    return UtcTime{days * 86400 + time.hour * 3600 + time.minute * 60 + time.second, 0};
}

std::optional<UtcTime> fromLocalCalendar(const CalendarTime& time) {
    // Validated first because mktime would normalise fields such as month 13 into another date
    // instead of failing.
    if (!fromCalendar(time)) return std::nullopt;
    std::tm local{};
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    // -1 lets mktime decide whether daylight saving applies.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime signals failure with -1.
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return UtcTime{static_cast<std::int64_t>(seconds), 0};
}

std::optional<CalendarTime> utcCalendar(const UtcTime& time) {
    // Years beyond four digits are not a time anybody set.
    constexpr std::int64_t kYear10000 = 253'402'300'800;
    // Out of this range the result is nullopt, which keeps the year within the four digits
    // appendIso8601 writes.
    if (time.seconds < -62'135'596'800 || time.seconds >= kYear10000) return std::nullopt;
    return civilFromSeconds(time.seconds);
}

std::optional<CalendarTime> localCalendar(const UtcTime& time) {
    // Applies the same range check before localtime_r converts the time into the host's zone.
    if (!utcCalendar(time)) return std::nullopt;
    const auto seconds = static_cast<std::time_t>(time.seconds);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return std::nullopt;
    return CalendarTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string iso8601(const UtcTime& time) {
    std::string text;
    appendIso8601(text, time);
    return text;
}

bool appendIso8601(std::string& out, const UtcTime& time) {
    const auto calendar = utcCalendar(time);
    if (!calendar) return false;
    // Written digit by digit: listings print three of these per entry.
    char text[32];
    std::size_t length = 0;
    // Writes value right to left, zero-padded to width. Higher digits would be dropped, so the
    // year relies on utcCalendar's range.
    auto digits = [&](int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[length + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        length += static_cast<std::size_t>(width);
    };
    auto put = [&](char c) { text[length++] = c; };
    digits(calendar->year, 4);
    put('-');
    digits(calendar->month, 2);
    put('-');
    digits(calendar->day, 2);
    put('T');
    digits(calendar->hour, 2);
    put(':');
    digits(calendar->minute, 2);
    put(':');
    digits(calendar->second, 2);
    if (time.nanoseconds != 0) {
        put('.');
        // The nanoseconds, in 100-ns units, fill seven digits; e.g. 500000000 ns writes .5000000.
        // The longest text, 28 characters, fits the buffer.
        digits(static_cast<int>(time.nanoseconds / 100), 7);
    }
    put('Z');
    out.append(text, length);
    return true;
}

timespec toTimespec(const UtcTime& time) {
    timespec out{};
    out.tv_sec = static_cast<std::time_t>(time.seconds);
    out.tv_nsec = static_cast<long>(time.nanoseconds);
    return out;
}

std::optional<CalendarTime> dosCalendar(std::uint16_t date, std::uint16_t time) {
    // E.g. date 0x5865 and time 0x528F give 2024-03-05 10:20:30. The fields can encode seconds up
    // to 62, minutes up to 63 and a day or month of 0; fromCalendar rejects these.
    CalendarTime calendar{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
                          (time & 0x1F) * 2};
    if (!fromCalendar(calendar)) return std::nullopt;
    return calendar;
}

std::optional<Timestamp> dosStamp(std::uint16_t date, std::uint16_t time, bool dateOnly) {
    const auto calendar = dosCalendar(date, time);
    if (!calendar) return std::nullopt;
    // dosCalendar has already validated the fields, so fromCalendar succeeds here; the stamp is
    // marked zoneless.
    return Timestamp{*fromCalendar(*calendar), true, dateOnly};
}

std::optional<UtcTime> dosHostTime(std::uint16_t date, std::uint16_t time) {
    const auto calendar = dosCalendar(date, time);
    return calendar ? fromLocalCalendar(*calendar) : std::nullopt;
}

namespace {

std::optional<CalendarTime> exfatCalendar(std::uint32_t stamp) {
    return dosCalendar(static_cast<std::uint16_t>(stamp >> 16), static_cast<std::uint16_t>(stamp & 0xFFFF));
}

// Bit 7 marks the offset valid; bits 6-0 are signed quarter hours.
std::optional<int> exfatUtcOffsetMinutes(std::uint8_t utcOffset) {
    if (!(utcOffset & 0x80)) return std::nullopt;
    // Sign-extends the 7 bits: 0x84 gives 4 quarters (+60 minutes), and 0xFC gives 124 - 128 = -4
    // quarters (-60 minutes).
    const int quarters = (utcOffset & 0x40) ? static_cast<int>(utcOffset & 0x7F) - 128 : utcOffset & 0x7F;
    return quarters * 15;
}

void addHundredths(UtcTime& time, std::uint8_t tenMs) {
    // tenMs counts 10-ms units: whole hundreds carry into seconds and the rest become nanoseconds.
    // E.g. 150 gives +1 s and 500000000 ns. The nanoseconds are set, not added.
    time.seconds += tenMs / 100;
    time.nanoseconds = static_cast<std::uint32_t>(tenMs % 100) * 10'000'000;
}

}  // namespace

std::optional<Timestamp> exfatStamp(std::uint32_t stamp, std::uint8_t tenMs, std::uint8_t utcOffset) {
    const auto calendar = exfatCalendar(stamp);
    if (!calendar) return std::nullopt;
    UtcTime time = *fromCalendar(*calendar);
    addHundredths(time, tenMs);
    // The fields are read as UTC and marked zoneless with the offset kept, so Timestamp::utc can
    // subtract it later.
    return Timestamp{time, true, false, exfatUtcOffsetMinutes(utcOffset)};
}

std::optional<UtcTime> exfatHostTime(std::uint32_t stamp, std::uint8_t tenMs, std::uint8_t utcOffset) {
    const auto calendar = exfatCalendar(stamp);
    if (!calendar) return std::nullopt;
    std::optional<UtcTime> time;
    // With a valid offset, the fields are UTC plus the offset, so 10:00 at +60 minutes becomes
    // 09:00 UTC. Otherwise the host's zone is assumed.
    if (const auto minutes = exfatUtcOffsetMinutes(utcOffset)) {
        time = fromCalendar(*calendar);
        time->seconds -= std::int64_t{*minutes} * 60;
    } else {
        time = fromLocalCalendar(*calendar);
    }
    // The hundredths are added only when the conversion succeeded.
    if (time) addHundredths(*time, tenMs);
    return time;
}

std::optional<UtcTime> fromHfsSeconds(std::uint32_t seconds) {
    // Seconds from 1904-01-01 to 1970-01-01.
    constexpr std::int64_t kHfsEpochOffset = 2'082'844'800;
    // Zero means no time.
    if (seconds == 0) return std::nullopt;
    // E.g. 2082844800 HFS+ seconds is Unix time 0.
    return fromUnixSeconds(std::int64_t{seconds} - kHfsEpochOffset);
}

std::optional<Timestamp> hfsStamp(std::uint32_t seconds) {
    const auto time = fromHfsSeconds(seconds);
    if (!time) return std::nullopt;
    // Not marked zoneless, because HFS+ seconds count from a UTC epoch.
    return Timestamp{*time};
}

}  // namespace quillon
