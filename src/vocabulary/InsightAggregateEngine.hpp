#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// Day arithmetic shared by the insight aggregates.
struct InsightAggregateEngine {
    struct DayWindow {
        std::int64_t startMs = 0;  // local midnight of the day
        std::int64_t endMs = 0;    // start plus 24 hours
        bool operator==(const DayWindow&) const = default;
    };
    // The window of a "yyyy-MM-dd" key in the current time zone; none when the
    // key is not such a date.
    static std::optional<DayWindow> localDayWindow(std::string_view dayKey);
};

}  // namespace tarnwick
