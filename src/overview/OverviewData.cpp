#include "overview/OverviewData.hpp"

namespace tarnwick {

std::optional<OverviewTimeRange> overviewTimeRange(std::string_view text) {
    for (const auto range : kAllOverviewTimeRanges) {
        if (rawValue(range) == text) return range;
    }
    return std::nullopt;
}

TrendComparison WordsComparison::trend() const {
    TrendComparison comparison;
    comparison.delta = double(percent);
    comparison.isPositive = isUp;
    comparison.label = label;
    // A change below one percent truncates to 0, which would read as none.
    comparison.formattedValue = same ? std::string("0%") : percent == 0 ? std::string("<1%") : std::to_string(percent) + "%";
    return comparison;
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
