// The DOS, exFAT and HFS+ stamp codecs on stored values.
#include "base/TimeConvert.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

constexpr std::uint16_t dosDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr std::uint16_t dosTime(int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

UtcTime utc(int year, int month, int day, int hour, int minute, int second) {
    return *fromCalendar({year, month, day, hour, minute, second});
}

TEST(TimeConvert, DosStampsUnpackOrAreNone) {
    struct Case {
        std::uint16_t date, time;
        std::optional<UtcTime> expected;
    };
    const Case cases[] = {
        {dosDate(2023, 12, 22), dosTime(10, 20, 30), utc(2023, 12, 22, 10, 20, 30)},
        {dosDate(1980, 1, 1), 0, utc(1980, 1, 1, 0, 0, 0)},
        {dosDate(2107, 12, 31), dosTime(23, 59, 58), utc(2107, 12, 31, 23, 59, 58)},
        {dosDate(2023, 0, 22), 0, std::nullopt},   // month 0
        {dosDate(2023, 2, 30), 0, std::nullopt},   // no such day
        {dosDate(2023, 1, 1), dosTime(24, 0, 0), std::nullopt},
        {0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Timestamp> expected =
            c.expected ? std::optional(Timestamp{*c.expected, true, false}) : std::nullopt;
        EXPECT_EQ(dosStamp(c.date, c.time), expected) << c.date << " " << c.time;
        EXPECT_EQ(dosHostTime(c.date, c.time).has_value(), c.expected.has_value());
    }
    EXPECT_TRUE(dosStamp(dosDate(2023, 12, 22), 0, true)->dateOnly);
}

TEST(TimeConvert, ExFatStampsAddHundredthsAndTheirOffset) {
    const std::uint32_t stamp = (std::uint32_t{dosDate(2023, 12, 22)} << 16) | dosTime(10, 20, 30);
    const UtcTime asStored = utc(2023, 12, 22, 10, 20, 30);
    EXPECT_EQ(exfatStamp(stamp, 150), (Timestamp{{asStored.seconds + 1, 500'000'000}, true}));
    EXPECT_EQ(exfatStamp(0, 0), std::nullopt);
    struct Case {
        std::uint8_t offset;
        std::int64_t shift;  // seconds from the stored wall-clock time to UTC
    };
    const Case cases[] = {{0x80, 0}, {0x80 | 4, -3600}, {0x80 | 0x7C, 3600}, {0x80 | 0x40, 64 * 900}};
    for (const Case& c : cases)
        EXPECT_EQ(exfatHostTime(stamp, 0, c.offset), (UtcTime{asStored.seconds + c.shift, 0})) << int{c.offset};
    EXPECT_EQ(exfatHostTime(stamp, 0, 0), fromLocalCalendar({2023, 12, 22, 10, 20, 30}));
}

TEST(TimeConvert, HfsSecondsCountFrom1904AndZeroIsNone) {
    EXPECT_EQ(fromHfsSeconds(0), std::nullopt);
    EXPECT_EQ(hfsStamp(0), std::nullopt);
    EXPECT_EQ(fromHfsSeconds(2'082'844'800), UtcTime{});
    EXPECT_EQ(hfsStamp(1), Timestamp{fromUnixSeconds(1 - 2'082'844'800)});
}

}  // namespace
}  // namespace quillon
