// The time stamps of every kind (FILETIME, DOS, Unix, HFS+) as one UTC time, and back
// out as calendar fields, ISO 8601 text or the host's file times.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace quillon {

struct UtcTime {
    std::int64_t seconds = 0;  // since 1970-01-01 00:00:00 UTC
    std::uint32_t nanoseconds = 0;

    bool operator==(const UtcTime&) const = default;
};

// A time stamp as an entry carries it. FAT stores wall-clock times without a zone;
// its access stamp is a date only. exFAT may add the zone the stamp was written in.
struct Timestamp {
    Timestamp() = default;
    Timestamp(UtcTime time, bool zoneless = false, bool dateOnly = false, std::optional<int> utcOffsetMinutes = {})
        : time(time), zoneless(zoneless), dateOnly(dateOnly), utcOffsetMinutes(utcOffsetMinutes) {}

    UtcTime time;
    bool zoneless = false;
    bool dateOnly = false;
    // A zoneless stamp's offset from UTC, where the volume marks one valid (exFAT).
    std::optional<int> utcOffsetMinutes;

    // The true moment, where the stamp says it.
    std::optional<UtcTime> utc() const {
        if (!zoneless) return time;
        if (!utcOffsetMinutes) return std::nullopt;
        return UtcTime{time.seconds - std::int64_t{*utcOffsetMinutes} * 60, time.nanoseconds};
    }

    bool operator==(const Timestamp&) const = default;
};

struct CalendarTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
};

// 100-ns intervals since 1601-01-01 UTC (NTFS).
UtcTime fromFileTime(std::uint64_t fileTime);
UtcTime fromUnixSeconds(std::int64_t seconds);
// Calendar fields read as UTC; nullopt when they are no calendar time.
std::optional<UtcTime> fromCalendar(const CalendarTime& time);
// Calendar fields read as the host's local time (as DOS times are stored).
std::optional<UtcTime> fromLocalCalendar(const CalendarTime& time);

// Calendar fields in UTC, or in the host's local zone; nullopt when the host cannot
// represent the time.
std::optional<CalendarTime> utcCalendar(const UtcTime& time);
std::optional<CalendarTime> localCalendar(const UtcTime& time);

// "2024-03-05T10:20:30Z" (fractions only when there are some); empty when the time
// is no calendar time.
std::string iso8601(const UtcTime& time);
// The same appended to `out`; false (nothing appended) when it is no calendar time.
bool appendIso8601(std::string& out, const UtcTime& time);

// For utimensat.
timespec toTimespec(const UtcTime& time);

// DOS date and time (FAT, exFAT): the date's bits 15-9 count years from 1980, 8-5 the
// month, 4-0 the day; the time's bits 15-11 the hour, 10-5 the minute, 4-0 two-second
// steps. Nullopt when they are no calendar time.
std::optional<CalendarTime> dosCalendar(std::uint16_t date, std::uint16_t time);
// As the list shows it (DOS times carry no zone), and as the host's file time (the
// local time it names).
std::optional<Timestamp> dosStamp(std::uint16_t date, std::uint16_t time, bool dateOnly = false);
std::optional<UtcTime> dosHostTime(std::uint16_t date, std::uint16_t time);

// exFAT: a DOS date (high half) and time (low half), hundredths past the even second,
// and a UTC offset (bit 7: valid; bits 6-0: signed quarter hours). The list shows the
// stamp as stored; the host gets the true moment where the offset is valid, else the
// local time it names.
std::optional<Timestamp> exfatStamp(std::uint32_t stamp, std::uint8_t tenMs, std::uint8_t utcOffset = 0);
std::optional<UtcTime> exfatHostTime(std::uint32_t stamp, std::uint8_t tenMs, std::uint8_t utcOffset);

// HFS+: seconds since 1904-01-01 00:00 UTC; 0 is no time. As the host's file time,
// and as the list shows it.
std::optional<UtcTime> fromHfsSeconds(std::uint32_t seconds);
std::optional<Timestamp> hfsStamp(std::uint32_t seconds);

}  // namespace quillon
