#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "overview/OverviewData.hpp"
#include "overview/OverviewStore.hpp"

namespace tarnwick {

class PerformanceOptimizationSession;

// The shadow parity check: while the optimized path runs in shadow mode the
// canonical build is published and the projection's refresh is compared with
// it; a drift or a fault switches the optimized path off for the run.

// `OverviewStore::parityDifference`.
std::optional<std::string> overviewParityDifference(const OverviewSnapshot& canonical,
                                                    const OverviewSnapshot& optimized);
std::optional<std::string> overviewParityDifference(const OverviewData& canonical, const OverviewData& optimized);

// Refreshes the projection of `layout` and compares it with `canonical`,
// counting a match, or a drift (which switches the optimized path off).
// Blocks; throws what the refresh or its invariants throw.
void compareOverviewShadowParity(const OverviewStore::ProjectionRefreshLoader& loader,
                                 PerformanceOptimizationSession& session, const std::string& layout,
                                 OverviewStore::RefreshReason reason, std::int64_t nowMs,
                                 const OverviewSnapshot& canonical);
// A comparison that failed with `errorText`: the optimized path goes off.
void recordOverviewParityFault(PerformanceOptimizationSession& session, OverviewStore::RefreshReason reason,
                               const std::string& errorText);

}  // namespace tarnwick
