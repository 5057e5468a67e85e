#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarnwick {

// Calendar arithmetic of the insight cards: the Gregorian calendar in the
// current time zone, through ICU.
namespace insight_calendar {

using TimePoint = std::chrono::system_clock::time_point;

// Milliseconds since 1970, truncated toward zero.
std::int64_t millisecondsOf(TimePoint time);
TimePoint timeOfMilliseconds(std::int64_t milliseconds);

// Local midnight of the day that holds `time`; `time` itself when the
// calendar cannot say.
TimePoint startOfDay(TimePoint time);
// `time` moved by `days` calendar days at the same clock time; `time` when
// the calendar cannot say.
TimePoint addingDays(TimePoint time, int days);
// Year, month and day of `time` joined by "-" without leading zeros ("2024-3-7").
std::string daySeed(TimePoint time);

}  // namespace insight_calendar
}  // namespace tarnwick
