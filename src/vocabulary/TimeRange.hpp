#pragma once

#include <array>
#include <string_view>

namespace tarnwick {

// The trends tab's periods, in display order.
enum class TimeRange { sevenDays, thirtyDays, ninetyDays, all };

inline constexpr std::array<TimeRange, 4> allTimeRanges{TimeRange::sevenDays, TimeRange::thirtyDays,
                                                        TimeRange::ninetyDays, TimeRange::all};

// The label of the toolbar's range picker.
constexpr std::string_view label(TimeRange range) {
    switch (range) {
        case TimeRange::sevenDays: return "7d";
        case TimeRange::thirtyDays: return "30d";
        case TimeRange::ninetyDays: return "90d";
        case TimeRange::all: return "All";
    }
    return "All";
}

}  // namespace tarnwick
