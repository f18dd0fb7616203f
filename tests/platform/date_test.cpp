/*
 * Tests the formatting of dates and their conversion to and from UTC calendar times. Two fixed
 * instants are formatted with various patterns and time zones, so the results do not depend on the
 * clock or on the machine's zone. The remaining tests cover instants before 1970 and the limits of
 * the date range.
 */
#include "platform/core/date.h"

#include <gtest/gtest.h>

namespace tarnix::platform {
namespace {

using namespace std::chrono;

// 2026-07-04 05:06:07.089 UTC.
const Date kSummer = sys_days(2026y / July / 4) + 5h + 6min + 7s + 89ms;
// 2026-01-01 00:30:00.999 UTC: still New Year's Eve in New York.
const Date kNewYear = sys_days(2026y / January / 1) + 30min + 999ms;

// The same instant shifts with the zone's rules: New York is four hours behind UTC in July, so
// 05:06 becomes 01:06, but five in January, so 00:30 becomes 19:30 of the previous day. Two single
// quotes stand for one, inside quoted text and outside it.
TEST(Date, FormatsFixedPatternsInTheGivenZone) {
    struct Case {
        Date date;
        const char* zone;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {kSummer, "UTC", "yyyyMMdd-HHmmss", "20260704-050607"},
        {kSummer, "Asia/Shanghai", "yyyyMMdd-HHmmss", "20260704-130607"},
        {kSummer, "America/New_York", "yyyy-MM-dd HH:mm:ss.SSS", "2026-07-04 01:06:07.089"},  // summer time
        {kNewYear, "America/New_York", "yyyy-MM-dd HH:mm", "2025-12-31 19:30"},
        {kNewYear, "Asia/Shanghai", "yyyy-MM-dd HH:mm", "2026-01-01 08:30"},
        {kNewYear, "UTC", "ss.SSS", "00.999"},  // truncated, never rounded up
        {kSummer, "UTC", "yyyy-MM-dd'T'HH:mm:ss'Z'", "2026-07-04T05:06:07Z"},
        {kSummer, "UTC", "'It''s' HH 'o''clock'", "It's 05 o'clock"},
        {kSummer, "UTC", "''yy''", "'26'"},
        {kSummer, "UTC", "EEE, dd MMM yyyy", "Sat, 04 Jul 2026"},
        {kSummer, "Asia/Shanghai", "截图_yyyyMMdd", "截图_20260704"},
        {kSummer, "No/Such_Zone", "HH:mm", "05:06"},  // unknown zones format in UTC
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDate(c.date, c.pattern, TimeZone{c.zone}), c.expected) << c.zone << " " << c.pattern;
    }
}

TEST(Date, IsoFormAndMillisecondsHandleInstantsBefore1970) {
    EXPECT_EQ(iso8601UTC(kSummer), "2026-07-04T05:06:07.089Z");
    // Half a second before 1970 is -500 ms. The seconds must be rounded down, to 23:59:59 plus 500
    // ms; rounding towards zero would land in 1970.
    const Date beforeEpoch = sys_days(1969y / December / 31) + 23h + 59min + 59s + 500ms;
    EXPECT_EQ(millisecondsSince1970(beforeEpoch), -500);
    EXPECT_EQ(iso8601UTC(beforeEpoch), "1969-12-31T23:59:59.500Z");
    EXPECT_EQ(millisecondsSince1970(Date{} + microseconds(1999)), 1);
    EXPECT_LE(millisecondsSince1970(now()) - millisecondsSince1970(system_clock::now()), 0);
}

// A Date holds nanoseconds from 1970 in 64 bits; a calendar time outside that range (read
// from a file or a document) has no Date rather than an overflowing one.
TEST(Date, UTCCalendarTimesOutsideTheDateRangeHaveNoDate) {
    EXPECT_EQ(dateFromUTC(sys_days(2026y / July / 4), 5h + 6min + 7s + 89ms), kSummer);
    // The largest 64-bit count of nanoseconds is about 9223372036.85 seconds, so 23:47:16 is the
    // last whole second that fits and 23:47:17 is already outside.
    EXPECT_EQ(dateFromUTC(sys_days(2262y / April / 11), 23h + 47min + 16s), Date(seconds(9223372036)));
    EXPECT_EQ(dateFromUTC(sys_days(2262y / April / 11), 23h + 47min + 17s), std::nullopt);
    EXPECT_EQ(dateFromUTC(sys_days(1677y / September / 21), 0h + 12min + 43s + 145225us),
              Date(microseconds(-9223372036854775)));
    for (const auto day : {sys_days(1677y / September / 20), sys_days(4050y / March / 4),
                           sys_days(9999y / December / 31), sys_days(0y / January / 1)})
        EXPECT_EQ(dateFromUTC(day, 0us), std::nullopt);
}

}  // namespace
}  // namespace tarnix::platform
