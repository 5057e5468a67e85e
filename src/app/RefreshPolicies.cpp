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

// The item a fold leaves: the newer generation, the merged request and the
// earlier time.
template <typename Request>
RefreshWorkItem<Request> mergedItem(const RefreshWorkItem<Request>& older, const RefreshWorkItem<Request>& newer,
                                    Request request) {
    return {newer.generation, std::move(request), std::min(older.enqueuedAt, newer.enqueuedAt)};
}

// The higher-ranked of two requests; the older one on equal rank.
template <typename Request, typename Rank>
const Request& higherRanked(const Request& older, const Request& newer, Rank rank) {
    return rank(newer) > rank(older) ? newer : older;
}

template <typename Request>
RefreshEngineConfiguration<Request> rankedSingleSlotConfiguration() {
    return {1, [](const auto&, const auto&) { return true; },
            [](const RefreshWorkItem<Request>& older, const RefreshWorkItem<Request>& newer) {
                const auto rank = [](const Request& request) { return refreshRank(request); };
                return mergedItem(older, newer, higherRanked(older.request, newer.request, rank));
            }};
}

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
                const auto rank = [](const OverviewRefreshIntent& intent) { return refreshRank(intent.reason); };
                OverviewRefreshIntent intent = newer.request;
                intent.reason = higherRanked(older.request, newer.request, rank).reason;
                intent.ranges = mergedOverviewRanges(older.request, newer.request, intent.reason);
                intent.enqueuedAt = std::min(older.request.enqueuedAt, newer.request.enqueuedAt);
                Item merged = mergedItem(older, newer, std::move(intent));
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

int refreshRank(InsightsRefreshReason reason) {
    switch (reason) {
        case InsightsRefreshReason::initial: return 4;
        case InsightsRefreshReason::manual: return 3;
        case InsightsRefreshReason::foreground: return 2;
        case InsightsRefreshReason::dbChange: return 1;
    }
    return 0;
}

RefreshEngineConfiguration<InsightsRefreshReason> insightsRefreshConfiguration() {
    return rankedSingleSlotConfiguration<InsightsRefreshReason>();
}

int refreshRank(KeyboardRefreshReason reason) {
    switch (reason) {
        case KeyboardRefreshReason::initial: return 5;
        case KeyboardRefreshReason::masteryRecompute: return 4;
        case KeyboardRefreshReason::manual: return 3;
        case KeyboardRefreshReason::foreground: return 2;
        case KeyboardRefreshReason::dbChange: return 1;
    }
    return 0;
}

RefreshEngineConfiguration<KeyboardRefreshRequest> keyboardRefreshConfiguration() {
    using Item = RefreshWorkItem<KeyboardRefreshRequest>;
    return {1, [](const Item&, const Item&) { return true; },
            [](const Item& older, const Item& newer) {
                const auto rank = [](const KeyboardRefreshRequest& r) { return refreshRank(r.reason); };
                return mergedItem(older, newer, higherRanked(older.request, newer.request, rank));
            }};
}

int refreshRank(const TrainingRefreshReason& reason) {
    switch (reason.kind) {
        case TrainingRefreshReason::Kind::initial: return 4;
        case TrainingRefreshReason::Kind::manual: return 3;
        case TrainingRefreshReason::Kind::targetGraduated: return 3;
        case TrainingRefreshReason::Kind::foreground: return 2;
        case TrainingRefreshReason::Kind::dbChange: return 1;
    }
    return 0;
}

RefreshEngineConfiguration<TrainingRefreshReason> trainingRefreshConfiguration() {
    return rankedSingleSlotConfiguration<TrainingRefreshReason>();
}

int refreshRank(TrendsRefreshReason reason) {
    switch (reason) {
        case TrendsRefreshReason::initial: return 4;
        case TrendsRefreshReason::manual: return 3;
        case TrendsRefreshReason::foreground: return 2;
        case TrendsRefreshReason::dbChange: return 1;
    }
    return 0;
}

RefreshEngineConfiguration<TrendsRefreshRequest> trendsRefreshConfiguration() {
    using Item = RefreshWorkItem<TrendsRefreshRequest>;
    return {1, [](const Item&, const Item&) { return true; },
            [](const Item& older, const Item& newer) {
                const auto rank = [](const TrendsRefreshRequest& r) { return refreshRank(r.reason); };
                TrendsRefreshRequest request{higherRanked(older.request, newer.request, rank).reason,
                                             older.request.ranges};
                request.ranges.insert(newer.request.ranges.begin(), newer.request.ranges.end());
                return mergedItem(older, newer, std::move(request));
            }};
}

int refreshRank(ProblemWordsRefreshReason reason) {
    switch (reason) {
        case ProblemWordsRefreshReason::initial: return 4;
        case ProblemWordsRefreshReason::manual: return 3;
        case ProblemWordsRefreshReason::foreground: return 2;
        case ProblemWordsRefreshReason::dbChange: return 1;
    }
    return 0;
}

RefreshEngineConfiguration<ProblemWordsRefreshReason> problemWordsRefreshConfiguration() {
    return rankedSingleSlotConfiguration<ProblemWordsRefreshReason>();
}

}  // namespace tarnwick
