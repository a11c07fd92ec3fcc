// The list's texts: sizes, the AM/PM rule, zones, and every kind's attribute letters.
#include "results/Presentation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "fs/AttributeText.h"

namespace quillon {
namespace {

// Sets TZ for its lifetime and calls tzset() so local-time conversion follows the new zone. The
// destructor puts back the earlier value, or unsets TZ if there was none. A TZ that was set to an
// empty string is also unset.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (previous.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", previous.c_str(), 1);
        ::tzset();
    }

private:
    std::string previous;
};

// Below 1024 the size is a plain count of bytes. From 1024 up it has two decimals in KB, MB or GB.
// GB is the largest unit, so UINT64_MAX / 2^30 rounds to 17179869184.00.
TEST(Presentation, SizesInTheirUnits) {
    EXPECT_EQ(formatSize(0), "0 Bytes");
    EXPECT_EQ(formatSize(1023), "1023 Bytes");
    EXPECT_EQ(formatSize(1024), "1.00 KB");
    EXPECT_EQ(formatSize(1536), "1.50 KB");
    EXPECT_EQ(formatSize(1048576), "1.00 MB");
    EXPECT_EQ(formatSize(1073741824), "1.00 GB");
    EXPECT_EQ(formatSize(UINT64_MAX), "17179869184.00 GB");
}

TEST(Presentation, NoonIsAmAndAfternoonLosesTwelve) {
    // Hour 12 prints as 12 AM, hour 13 as 01 PM, and hour 0 keeps 00. Two spaces separate the date
    // from the time, and the date-only form ends with one space.
    EXPECT_EQ(formatDate({2024, 3, 5, 12, 30, 0}), "03/05/2024  12:30 AM");
    EXPECT_EQ(formatDate({2024, 3, 5, 13, 30, 0}), "03/05/2024  01:30 PM");
    EXPECT_EQ(formatDate({2024, 3, 5, 0, 10, 0}), "03/05/2024  00:10 AM");
    EXPECT_EQ(formatDate({2024, 12, 31, 23, 59, 59}), "12/31/2024  11:59 PM");
    EXPECT_EQ(formatDateOnly({1999, 1, 2, 0, 0, 0}), "01/02/1999 ");
}

TEST(Presentation, ZonedStampsShowLocalTimeAndZonelessOnesAsStored) {
    const UtcTime noonUtc = fromUnixSeconds(1709640000);  // 2024-03-05 12:00:00 UTC
    {
        TimeZone utc("UTC0");
        EXPECT_EQ(formatTimestamp(Timestamp{noonUtc}), "03/05/2024  12:00 AM");
    }
    {
        // A POSIX zone with offset -2 is two hours east of UTC, so 12:00 UTC shows as 02:00 PM.
        // The second flag leaves the stamp as stored, and the third prints the date only.
        TimeZone plusTwo("XYZ-2");
        EXPECT_EQ(formatTimestamp(Timestamp{noonUtc}), "03/05/2024  02:00 PM");
        EXPECT_EQ(formatTimestamp(Timestamp{noonUtc, true}), "03/05/2024  12:00 AM") << "wall-clock stamps are not moved";
        EXPECT_EQ(formatTimestamp(Timestamp{noonUtc, true, true}), "03/05/2024 ");
    }
    EXPECT_EQ(formatTimestamp(std::nullopt), "");
    EXPECT_EQ(formatTimestamp(Timestamp{fromFileTime(UINT64_MAX)}), "") << "beyond year 9999 shows nothing";
}

TEST(Presentation, AttributeLettersInEachKindsOrder) {
    EXPECT_EQ(ntfsAttributeText(0x0001 | 0x0002 | 0x0004 | 0x0020 | 0x0200 | 0x0800 | 0x4000), "-R-H-S-A-C-E")
        << "0x0004 is not the system flag's letter";
    // The value 0x37 sets five bits but gets four letters, and 0x0004 alone gets none. Each kind
    // only gives letters for the bits it lists, in its own order.
    EXPECT_EQ(ntfsAttributeText(0x0004), "");
    EXPECT_EQ(fatAttributeText(0x37), "-R-H-S-A");
    EXPECT_EQ(ext2PermissionText(0755), "-OE-OR-GE-GR-UE-UW-UR");
    EXPECT_EQ(hfsPermissionText(0644), "-Owner:W-Owner:R-OR-GR");
    EXPECT_EQ(fatAttributeText(0), "");
}

TEST(TimeConvert, FileTimesUnixTimesAndIsoText) {
    // The stamp 116444736000000000 is the Unix epoch in 100-nanosecond FILETIME ticks. Adding 15
    // ticks gives 1.5 microseconds, shown as seven fractional digits.
    EXPECT_EQ(fromFileTime(116444736000000000ull), (UtcTime{0, 0}));
    EXPECT_EQ(iso8601(fromFileTime(116444736000000000ull + 15)), "1970-01-01T00:00:00.0000015Z");
    EXPECT_EQ(iso8601(fromUnixSeconds(1709640000)), "2024-03-05T12:00:00Z");
    EXPECT_EQ(iso8601(fromFileTime(0)), "1601-01-01T00:00:00Z");
    EXPECT_EQ(iso8601(fromUnixSeconds(951782400)), "2000-02-29T00:00:00Z");
    EXPECT_EQ(iso8601(fromUnixSeconds(-1)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(iso8601(fromFileTime(UINT64_MAX)), "");
}

}  // namespace
}  // namespace quillon
