#pragma once

#include <array>
#include <string_view>

namespace tarnwick {

// The trends tab's ranges, in picker order ("7d", "30d", "90d", "All").
enum class TimeRange { sevenDays, thirtyDays, ninetyDays, all };

inline constexpr std::array<TimeRange, 4> allTimeRanges{TimeRange::sevenDays, TimeRange::thirtyDays,
                                                        TimeRange::ninetyDays, TimeRange::all};

// The range's label in the toolbar picker.
constexpr std::string_view rawValue(TimeRange range) {
    switch (range) {
        case TimeRange::sevenDays: return "7d";
        case TimeRange::thirtyDays: return "30d";
        case TimeRange::ninetyDays: return "90d";
        case TimeRange::all: return "All";
    }
    return "7d";
}

}  // namespace tarnwick
