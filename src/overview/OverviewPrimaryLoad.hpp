#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "overview/OverviewData.hpp"
#include "overview/OverviewRefreshPlanner.hpp"
#include "overview/OverviewStore.hpp"

namespace tarnwick {

class DatabaseManager;
class PerformanceOptimizationSession;

// The primary snapshot of one refresh run, on the path the feature flags
// choose: the canonical build (of the asked ranges merged into the published
// figures, else of all four), or the optimized path (the aggregation engine's
// numbered event for a database change, the projection's refresh otherwise),
// which on failure is switched off for the run and stands in the published
// snapshot, the stored projection or the lightweight build.
//
// Everything a load reads of the store is copied into it on the main thread
// before it starts; the load itself runs on a worker and touches no store
// state.
struct OverviewPrimaryLoad {
    // What the run hands in and gets back: its flags and time, and where the
    // aggregation engine's numbered events stand.
    struct Run {
        PerformanceFeatureFlagsSnapshot flags;
        std::int64_t nowMs = 0;
        std::uint64_t nextAggregationSequence = 0;
        bool hasHydratedAggregationSequence = false;
    };
    struct Result {
        OverviewSnapshot snapshot;
        std::optional<std::set<OverviewTimeRange>> refreshedRanges;  // none: all
        // The optimized path failed and a fallback stood in: nothing was refreshed.
        bool optimizedFailed = false;
    };

    OverviewStore::Dependencies deps;
    PerformanceOptimizationSession* session = nullptr;
    std::optional<OverviewSnapshot> published;
    std::string layout;

    // Blocks; throws what the canonical build throws, and a closed database.
    Result load(const OverviewRefreshIntent& intent, Run& run);

private:
    bool shouldUseOptimizedPrimary(const PerformanceFeatureFlagsSnapshot& flags,
                                   OverviewStore::RefreshReason reason) const;
    DatabaseManager& database() const;
    OverviewSnapshot loadCanonical(const OverviewRefreshIntent& intent, std::int64_t nowMs);
    Result loadOptimized(const OverviewRefreshIntent& intent, Run& run);
    // The published snapshot, else the stored projection, else the lightweight build.
    Result loadFallback(const OverviewRefreshIntent& intent, std::int64_t nowMs, const std::string& fallback,
                        const std::string& errorText);
    // One numbered event per database change; a sequence the engine refuses
    // is resynchronised once and the event applied again.
    OverviewSnapshot applyAggregationPath(const OverviewRefreshIntent& intent, Run& run);
};

}  // namespace tarnwick
