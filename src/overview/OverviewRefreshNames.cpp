#include "overview/OverviewRefreshNames.hpp"

#include <cmath>

#include "overview/OverviewRefreshPlanner.hpp"

namespace tarnwick {

AppLogName refreshReasonLogName(OverviewStore::RefreshReason reason) {
    using Reason = OverviewStore::RefreshReason;
    switch (reason) {
        case Reason::initial:
            return "initial";
        case Reason::dbChange:
            return "db_change";
        case Reason::manual:
            return "manual";
        case Reason::foreground:
            return "foreground";
    }
    return "initial";
}

AppLogName refreshRangesLogName(const std::optional<std::set<OverviewTimeRange>>& ranges) {
    const auto name = [](OverviewTimeRange range) -> AppLogName {
        switch (range) {
            case OverviewTimeRange::today:
                return "today";
            case OverviewTimeRange::week:
                return "week";
            case OverviewTimeRange::month:
                return "month";
            case OverviewTimeRange::allTime:
                return "all_time";
        }
        return "today";
    };
    const auto all = rangesOrAll(ranges);
    if (all.empty()) return "none";
    std::optional<AppLogName> joined;
    for (const auto range : all) joined = joined ? joined->then(name(range)) : name(range);
    return *joined;
}

AppLogName publishSourceLogName(std::string_view source) {
    return appLogNameAmong(source,
                           {"refresh_engine", "warm_cache_hydration", "projection_hydration", "projection_refresh",
                            "lightweight_fallback", "projection_snapshot_corrupt", "projection_snapshot_missing",
                            "projection_rebuild_error", "projection_refresh_error"},
                           "other");
}

std::string wholeMsText(double ms) {
    if (!std::isfinite(ms)) return "0";
    return std::to_string(static_cast<std::int64_t>(ms));
}

std::int64_t overviewEpochMs(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace tarnwick
