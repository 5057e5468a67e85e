#include "app/RefreshPolicies.hpp"

#include <algorithm>
#include <array>

#include "diagnostics/PerformanceTelemetry.hpp"

namespace tarnwick {

std::string_view rawValue(RefreshEnqueueOutcome outcome) {
    switch (outcome) {
        case RefreshEnqueueOutcome::appended: return "appended";
        case RefreshEnqueueOutcome::replaced: return "replaced";
        case RefreshEnqueueOutcome::overflowMerged: return "overflowMerged";
    }
    return "appended";
}

std::optional<RefreshEnqueueOutcome> parseRefreshEnqueueOutcome(std::string_view raw) {
    for (auto outcome : {RefreshEnqueueOutcome::appended, RefreshEnqueueOutcome::replaced,
                         RefreshEnqueueOutcome::overflowMerged}) {
        if (rawValue(outcome) == raw) return outcome;
    }
    return std::nullopt;
}

namespace {

bool sharesRange(const std::set<OverviewTimeRange>& a, const std::set<OverviewTimeRange>& b) {
    return std::ranges::any_of(a, [&b](OverviewTimeRange range) { return b.contains(range); });
}

std::optional<std::set<OverviewTimeRange>> mergedOverviewRanges(const OverviewRefreshIntent& older,
                                                                const OverviewRefreshIntent& newer,
                                                                OverviewRefreshReason mergedReason) {
    std::optional<std::set<OverviewTimeRange>> ranges;
    if (older.ranges && newer.ranges) {
        ranges = *older.ranges;
        ranges->insert(newer.ranges->begin(), newer.ranges->end());
        if (ranges->size() == allOverviewTimeRanges.size()) ranges.reset();
    }
    // A database change only ever needs today's figures.
    if (mergedReason == OverviewRefreshReason::dbChange) ranges = std::set{OverviewTimeRange::today};
    if (ranges && ranges->empty()) ranges.reset();
    return ranges;
}

}  // namespace

int refreshRank(OverviewRefreshReason reason) {
    switch (reason) {
        case OverviewRefreshReason::foreground: return 3;
        case OverviewRefreshReason::manual: return 2;
        case OverviewRefreshReason::initial: return 1;
        case OverviewRefreshReason::dbChange: return 0;
    }
    return 0;
}

RefreshEngineConfiguration<OverviewRefreshIntent> overviewRefreshConfiguration(std::function<bool()> storeAlive) {
    using Item = RefreshWorkItem<OverviewRefreshIntent>;
    auto alive = [storeAlive] { return !storeAlive || storeAlive(); };
    return {4,
            [alive](const Item& older, const Item& newer) {
                if (!alive()) return false;
                const auto& a = older.request;
                const auto& b = newer.request;
                if (a.reason == OverviewRefreshReason::dbChange || b.reason == OverviewRefreshReason::dbChange) {
                    return true;
                }
                if (!a.ranges || !b.ranges) return true;
                return sharesRange(*a.ranges, *b.ranges);
            },
            [alive](const Item& older, const Item& newer) {
                if (!alive()) return newer;
                const auto reasonOf = [](const OverviewRefreshIntent& intent) { return intent.reason; };
                OverviewRefreshIntent intent = newer.request;
                intent.reason = higherRankedRequest(older.request, newer.request, reasonOf).reason;
                intent.ranges = mergedOverviewRanges(older.request, newer.request, intent.reason);
                intent.enqueuedAt = std::min(older.request.enqueuedAt, newer.request.enqueuedAt);
                Item merged = mergedRefreshItem(older, newer, std::move(intent));
                merged.enqueuedAt = merged.request.enqueuedAt;
                return merged;
            }};
}

std::optional<std::string_view> overviewEnqueueCounter(const RefreshEnqueueResult<OverviewRefreshIntent>& result) {
    switch (result.outcome) {
        case RefreshEnqueueOutcome::overflowMerged: return "overview_refresh.coalesce.queue_overflow_merged";
        case RefreshEnqueueOutcome::replaced:
            if (result.hadInFlightWork && result.pendingDepthBefore == 1) {
                return "overview_refresh.coalesce.followup_replaced";
            }
            return "overview_refresh.coalesce.queue_replaced";
        case RefreshEnqueueOutcome::appended:
            if (result.hadInFlightWork && result.pendingDepthBefore == 0) {
                return "overview_refresh.coalesce.followup_enqueued";
            }
            return std::nullopt;
    }
    return std::nullopt;
}

void recordOverviewEnqueueOutcome(const RefreshEnqueueResult<OverviewRefreshIntent>& result) {
    if (auto counter = overviewEnqueueCounter(result)) PerformanceTelemetry::increment(*counter);
}

std::function<void(int)> overviewQueueDepthHandler() {
    return [](int depth) { PerformanceTelemetry::setGauge(kOverviewQueueDepthGauge, depth); };
}

RefreshEngineConfiguration<InsightsRefreshReason> insightsRefreshConfiguration() {
    using Item = RefreshWorkItem<InsightsRefreshReason>;
    return {1, [](const Item&, const Item&) { return true; },
            [](const Item& older, const Item& newer) {
                return mergeRankedRefresh(older, newer, [](InsightsRefreshReason reason) { return reason; });
            }};
}

}  // namespace tarnwick
