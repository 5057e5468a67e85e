#pragma once

#include <array>
#include <string_view>

namespace tarnwick {

// The overview's time ranges, in display order.
enum class OverviewTimeRange { today, week, month, allTime };

inline constexpr std::array<OverviewTimeRange, 4> allOverviewTimeRanges{
    OverviewTimeRange::today, OverviewTimeRange::week, OverviewTimeRange::month, OverviewTimeRange::allTime};

// The stored text of a range, which is also its label.
constexpr std::string_view rawValue(OverviewTimeRange range) {
    switch (range) {
        case OverviewTimeRange::today: return "Today";
        case OverviewTimeRange::week: return "Week";
        case OverviewTimeRange::month: return "Month";
        case OverviewTimeRange::allTime: return "All Time";
    }
    return "Today";
}

}  // namespace tarnwick
