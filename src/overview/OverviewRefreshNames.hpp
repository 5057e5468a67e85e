#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "diagnostics/AppLogField.hpp"
#include "overview/OverviewData.hpp"
#include "overview/OverviewStore.hpp"

namespace tarnwick {

// How the overview's refresh path writes itself down: its reasons, ranges and
// the sources of what it publishes as the names of event lines, its durations
// as telemetry texts, and its times as the epoch milliseconds loaders take.

AppLogName refreshReasonLogName(OverviewStore::RefreshReason reason);
// The ranges with points between ("today.week"); all four when none are named.
AppLogName refreshRangesLogName(const std::optional<std::set<OverviewTimeRange>>& ranges);
// Where a published snapshot or a start-up fallback came from; "other" for an unknown source.
AppLogName publishSourceLogName(std::string_view source);
// Whole milliseconds; "0" for a duration that is not finite.
std::string wholeMsText(double ms);
std::int64_t overviewEpochMs(std::chrono::system_clock::time_point time);

}  // namespace tarnwick
