#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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

}  // namespace tarnwick
