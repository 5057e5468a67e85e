#include "overview/OverviewData.hpp"

namespace tarnwick {

std::optional<OverviewTimeRange> overviewTimeRange(std::string_view text) {
    for (const auto range : kAllOverviewTimeRanges) {
        if (rawValue(range) == text) return range;
    }
    return std::nullopt;
}

const AppsCardModel& AppsCardModel::empty() {
    static const AppsCardModel value;
    return value;
}

const OverviewData& OverviewData::empty() {
    static const OverviewData value;
    return value;
}

const OverviewSnapshot& OverviewSnapshot::placeholder() {
    static const OverviewSnapshot value = [] {
        OverviewSnapshot snapshot;
        for (const auto range : kAllOverviewTimeRanges) snapshot.byRange[range] = OverviewData::empty();
        snapshot.updatedAtMs = kDistantPastMs;
        return snapshot;
    }();
    return value;
}

}  // namespace tarnwick
