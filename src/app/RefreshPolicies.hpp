#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/RefreshEngine.hpp"
#include "shared/TabRefresh.hpp"
#include "vocabulary/OverviewTimeRange.hpp"

// How the overview's and the insights' refresh queues fold requests. A store
// builds its engine from its configuration here and adds its own runner.
// Merged reasons go by rank; on equal rank the pending (older) request wins.
// A merged item takes the newer item's generation and the earlier of the two
// `enqueuedAt` times.
namespace tarnwick {

// --- overview

enum class OverviewRefreshReason { initial, dbChange, manual, foreground };

struct OverviewRefreshIntent {
    std::uint64_t generation = 0;  // the store's own request stamp
    OverviewRefreshReason reason = OverviewRefreshReason::initial;
    std::optional<std::set<OverviewTimeRange>> ranges;  // none: all ranges
    double enqueuedAt = 0;
    bool operator==(const OverviewRefreshIntent&) const = default;
};

int refreshRank(OverviewRefreshReason reason);
// `storeAlive` answers whether the store still exists: once it is gone the
// queue no longer folds, and a merge keeps the newer item as it is.
RefreshEngineConfiguration<OverviewRefreshIntent> overviewRefreshConfiguration(std::function<bool()> storeAlive);
inline constexpr const char* kOverviewQueueDepthGauge = "overview_refresh.queue_depth";
// The counter an overview enqueue outcome adds 1 to; none for a plain append.
std::optional<std::string_view> overviewEnqueueCounter(const RefreshEnqueueResult<OverviewRefreshIntent>& result);
// Counts the outcome in the performance telemetry.
void recordOverviewEnqueueOutcome(const RefreshEnqueueResult<OverviewRefreshIntent>& result);
// The depth handler: sets the queue-depth gauge.
std::function<void(int)> overviewQueueDepthHandler();

// --- insights (the other tab stores fold their own reasons alike)

using InsightsRefreshReason = TabRefreshReason;  // initial, foreground, dbChange, manual
RefreshEngineConfiguration<InsightsRefreshReason> insightsRefreshConfiguration();

}  // namespace tarnwick
