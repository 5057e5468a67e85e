#include "overview/OverviewPublishing.hpp"

#include <string>
#include <vector>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "overview/OverviewRefreshNames.hpp"

namespace tarnwick {

namespace {

std::string joinedRangeValues(const std::vector<OverviewTimeRange>& ranges) {
    std::string text;
    for (const auto range : ranges) {
        if (!text.empty()) text += ',';
        text += rawValue(range);
    }
    return text;
}

double absoluteSeconds(OverviewStore::Clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

OverviewStore::PublishMerge mergeOverviewForPublish(const std::optional<OverviewSnapshot>& published,
                                                    const OverviewSnapshot& incoming,
                                                    OverviewStore::RefreshReason reason,
                                                    const std::optional<std::set<OverviewTimeRange>>& refreshedRanges) {
    OverviewStore::PublishMerge result{incoming, {}, {}};
    if (!published) return result;
    auto& merged = result.snapshot.byRange;
    for (const auto range : kAllOverviewTimeRanges) {
        const auto old = published->byRange.find(range);
        if (old == published->byRange.end()) continue;
        if (refreshedRanges && !refreshedRanges->contains(range)) {
            merged[range] = old->second;
            result.preserved.push_back(range);
            continue;
        }
        const auto fresh = incoming.byRange.find(range);
        if (fresh == incoming.byRange.end() || reason == OverviewStore::RefreshReason::manual) continue;
        const bool lost = (old->second.hasWpmData && !fresh->second.hasWpmData) ||
                          (old->second.flowWpm && !fresh->second.flowWpm);
        if (lost && fresh->second.words > 0) {
            auto& kept = merged[range];
            kept.wpm = old->second.wpm;
            kept.flowWpm = old->second.flowWpm;
            kept.wpmComparison = old->second.wpmComparison;
            kept.hasWpmData = true;
            result.guarded.push_back(range);
        }
    }
    return result;
}

OverviewSnapshot prepareOverviewForPublish(const std::optional<OverviewSnapshot>& published,
                                           const OverviewSnapshot& incoming, OverviewStore::RefreshReason reason,
                                           std::string_view source,
                                           const std::optional<std::set<OverviewTimeRange>>& refreshedRanges) {
    auto merge = mergeOverviewForPublish(published, incoming, reason, refreshedRanges);
    const std::string reasonText(OverviewStore::rawValue(reason));
    if (!merge.guarded.empty()) {
        const auto ranges = joinedRangeValues(merge.guarded);
        PerformanceTelemetry::increment("overview_wpm_regression_prevented", 1,
                                        {{"reason", reasonText}, {"source", source}, {"ranges", ranges}});
        AppLog::info(AppLog::EventID::overviewStoreOverviewWpmRegressionPreventedReasonSourceRanges,
                     {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(reason)),
                      AppLog::Field::name(AppLog::FieldKey::source, publishSourceLogName(source)),
                      AppLog::Field::name(AppLog::FieldKey::ranges,
                                          refreshRangesLogName(std::set<OverviewTimeRange>(merge.guarded.begin(),
                                                                                           merge.guarded.end())))});
    }
    if (!merge.preserved.empty()) {
        const auto ranges = joinedRangeValues(merge.preserved);
        PerformanceTelemetry::increment("overview_out_of_scope_preserved", 1,
                                        {{"reason", reasonText}, {"source", source}, {"ranges", ranges}});
    }
    return std::move(merge.snapshot);
}

void OverviewStartupMetrics::startClock(Clock::time_point now) {
    if (!firstValueAnchor_) firstValueAnchor_ = absoluteSeconds(now);
}

void OverviewStartupMetrics::sendIfFirst(OverviewStore::RefreshReason reason, bool hadPublishedSnapshot,
                                         double hydrationMs, const std::optional<OverviewSnapshot>& published,
                                         const std::function<Clock::time_point()>& now) {
    if (hadPublishedSnapshot || sent_ || !firstValueAnchor_) return;
    const double firstValueMs = (absoluteSeconds(now()) - *firstValueAnchor_) * 1000;
    const auto nowMs = overviewEpochMs(now());
    double ageMs = published ? double(nowMs - published->updatedAtMs) : 0.0;
    if (!(ageMs >= 0)) ageMs = 0;
    PerformanceTelemetry::recordSample("overview_startup.first_value_ms", firstValueMs);
    PerformanceTelemetry::recordSample("overview_startup.hydration_ms", hydrationMs);
    PerformanceTelemetry::recordSample("overview_startup.snapshot_age_ms", ageMs);
    PerformanceTelemetry::recordEvent("overview_startup",
                                      {{"reason", std::string(OverviewStore::rawValue(reason))},
                                       {"first_value_ms", wholeMsText(firstValueMs)},
                                       {"hydration_ms", wholeMsText(hydrationMs)},
                                       {"snapshot_age_ms", wholeMsText(ageMs)}});
    sent_ = true;
    firstValueAnchor_.reset();
}

}  // namespace tarnwick
