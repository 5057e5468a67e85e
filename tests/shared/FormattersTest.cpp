#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cmath>
#include <memory>

#include "shared/Formatters.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

namespace {

std::unique_ptr<icu::TimeZone> zone(const char* id) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

// Seconds since 1970 of a UTC date and time.
TimePoint utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    using namespace std::chrono;
    const sys_days date = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
    return TimePoint(date.time_since_epoch() + hours(hour) + minutes(minute) + seconds(second));
}

}  // namespace

TEST(Formatters, DayKeysFollowTheGivenZone) {
    const auto justBeforeMidnight = utc(2025, 12, 31, 23, 59, 59);
    EXPECT_EQ(formatDayKey(justBeforeMidnight, *zone("UTC")), "2025-12-31");
    EXPECT_EQ(formatDayKey(justBeforeMidnight, *zone("Europe/Berlin")), "2026-01-01");
    EXPECT_EQ(formatDayKey(utc(2026, 3, 1, 2, 0), *zone("America/Los_Angeles")), "2026-02-28");
    EXPECT_EQ(formatDayKey(utc(2024, 2, 29, 12), *zone("Asia/Kolkata")), "2024-02-29");
    EXPECT_EQ(formatDayKey(utc(1969, 12, 31, 23, 0), *zone("UTC")), "1969-12-31");
    EXPECT_EQ(formatDayKey(utc(2026, 3, 8, 9, 59), *zone("America/New_York")), "2026-03-08");  // after the DST switch
    EXPECT_EQ(formatDayKey(utc(2026, 7, 4, 12)).size(), 10u);
}

TEST(Formatters, CompactDurations) {
    const std::pair<double, const char*> cases[] = {
        {0, "0s"},          {0.99, "0s"},         {45, "45s"},        {59.99, "59s"},     {60, "1m"},
        {61, "1m 1s"},      {200, "3m 20s"},      {3599, "59m 59s"},  {3600, "1h"},       {3659, "1h"},
        {3660, "1h 1m"},    {86400, "24h"},       {90061, "25h 1m"},  {-5, "0s"},         {NAN, "0s"},
        {INFINITY, "0s"},   {1e30, "2562047788015215h 30m"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(formatCompactDuration(seconds), text) << seconds;
}

TEST(Formatters, CompactCounts) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {42.6, "43"},
        {9999, "9999"},
        {9999.4, "9999"},
        {9999.5, "10.0k"},  // rounds to the next unit
        {10000, "10.0k"},
        {12345, "12.3k"},
        {999949, "999.9k"},
        {999950, "1.0M"},
        {999999, "1.0M"},  // not "1000.0k"
        {1000000, "1.0M"},
        {2500000, "2.5M"},
        {-12345, "-12345"},
        {-2500000, "-2500000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatCompactCount(value), text) << value;
}

TEST(Formatters, TrailingDateRangesUseCalendarDays) {
    const auto berlin = zone("Europe/Berlin");
    // Noon on 2026-04-02 in Berlin (summer time since 2026-03-29).
    const TimePoint noon = utc(2026, 4, 2, 10);
    EXPECT_EQ(trailingDateRange(std::nullopt, noon, *berlin), std::nullopt);

    const auto week = trailingDateRange(7, noon, *berlin);
    ASSERT_TRUE(week);
    EXPECT_EQ(week->end, noon);
    EXPECT_EQ(week->start, utc(2026, 3, 26, 11));  // noon again, in winter time
    EXPECT_EQ(noon - week->start, 7 * 24h - 1h);

    const auto today = trailingDateRange(0, noon, *berlin);
    ASSERT_TRUE(today);
    EXPECT_EQ(today->start, utc(2026, 4, 1, 22));  // local midnight
    EXPECT_EQ(today->end, noon);

    EXPECT_EQ(trailingDateRange(30, noon, *zone("UTC"))->start, utc(2026, 3, 3, 10));
}
