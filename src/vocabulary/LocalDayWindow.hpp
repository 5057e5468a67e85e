#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The instants of one local calendar day.
struct LocalDayWindow {
    std::int64_t startMs = 0;  // local midnight of the day
    std::int64_t endMs = 0;    // the next local midnight: 23 or 25 hours later on clock-change days
    bool operator==(const LocalDayWindow&) const = default;
};

// The window of a "yyyy-MM-dd" key in the current time zone; none when the
// key is not such a date. Consecutive days' windows meet without overlap.
std::optional<LocalDayWindow> localDayWindow(std::string_view dayKey);

// The key of the calendar day before `dayKey`; none when it is not a day key.
std::optional<std::string> previousDayKey(std::string_view dayKey);

// How many calendar days in a row, back from `lastDay`, are among `dayKeys`
// (newest first, no repeats). Keys after `lastDay` (a clock set back) are
// passed over; anything that is not a day key ends the count.
std::int64_t consecutiveDaysEndingAt(const std::vector<std::string>& dayKeys, const std::string& lastDay);

}  // namespace tarnwick
