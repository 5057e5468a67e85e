#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace tarnwick {

// "yyyy-MM-dd" of `time` in `zone`: the key of every daily row.
std::string formatDayKey(std::chrono::system_clock::time_point time, const icu::TimeZone& zone);
// The same in the local time zone.
std::string formatDayKey(std::chrono::system_clock::time_point time);

// "45s", "3m 20s", "1h", "25h 1m": whole seconds below a minute, minutes and
// seconds below an hour, hours and minutes above. A negative or non-finite
// duration shows as "0s".
std::string formatCompactDuration(double seconds);

// "9999", "12.3k", "2.5M": in full below 10,000, then thousands, then
// millions, each with one decimal. A value whose rounded text would reach the
// next unit moves to it (999,999 is "1.0M", not "1000.0k"). Negative values
// are shown in full.
std::string formatCompactCount(double value);

struct DateRange {
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    bool operator==(const DateRange&) const = default;
};

// The trailing period of `days` calendar days ending `now` in `zone`; with 0
// days, from today's midnight. None without a day count.
std::optional<DateRange> trailingDateRange(std::optional<int> days, std::chrono::system_clock::time_point now,
                                           const icu::TimeZone& zone);
// The same in the local time zone.
std::optional<DateRange> trailingDateRange(std::optional<int> days, std::chrono::system_clock::time_point now);

// Year, month (1-12) and day (1-31) of a count of days since 1970-01-01 in the
// proleptic Gregorian calendar.
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};
CivilDate civilDateFromDays(std::int64_t days);

// "2026-03-05T14:07:09Z": UTC, whole seconds. Cheap and lock-free, so it can
// stamp every log line.
std::string formatIso8601UtcSeconds(std::chrono::system_clock::time_point time);

// `value` truncated toward zero, as texts print whole numbers: not-a-number
// gives 0, values beyond the integer range give its nearest end.
std::int64_t wholeNumberTowardZero(double value);

// A speed as every screen shows it: whole words per minute, truncated toward
// zero, so that two screens showing one figure show one number. None, and
// "--", for no value or one that is not finite.
std::optional<std::int64_t> wholeWpm(std::optional<double> wpm);
std::string wpmFigureText(std::optional<double> wpm);

}  // namespace tarnwick
