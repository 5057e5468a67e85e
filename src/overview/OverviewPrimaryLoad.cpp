#include "overview/OverviewPrimaryLoad.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceOptimizationSession.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseManager.hpp"
#include "overview/OverviewAggregationEngine.hpp"
#include "overview/OverviewLoadScope.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewRefreshNames.hpp"
#include "shared/ExceptionText.hpp"

namespace tarnwick {

OverviewPrimaryLoad::Result OverviewPrimaryLoad::load(const OverviewRefreshIntent& intent, Run& run) {
    const auto& flags = run.flags;
    if (flags.overviewIncrementalEnabled) {
        if (shouldUseOptimizedPrimary(flags, intent.reason)) return loadOptimized(intent, run);
        if (flags.overviewShadowModeEnabled) {
            PerformanceTelemetry::increment("overview_optimized.shadow_canonical_primary_count", 1,
                                            {{"reason", OverviewStore::rawValue(intent.reason)}});
        }
    }
    return Result{loadCanonical(intent, run.nowMs), intent.ranges, false};
}

bool OverviewPrimaryLoad::shouldUseOptimizedPrimary(const PerformanceFeatureFlagsSnapshot& flags,
                                                    OverviewStore::RefreshReason reason) const {
    if (!flags.overviewIncrementalEnabled || flags.overviewShadowModeEnabled) return false;
    if (session->disabledReason(PerformanceOptimizationPath::overviewIncremental)) {
        PerformanceTelemetry::increment(
            "overview_refresh.fallback", 1,
            {{"reason", OverviewStore::rawValue(reason)}, {"fallback", "session_disabled"}});
        return false;
    }
    return true;
}

DatabaseManager& OverviewPrimaryLoad::database() const {
    if (!deps.db) throw std::runtime_error("The overview has no database.");
    return *deps.db;
}

OverviewSnapshot OverviewPrimaryLoad::loadCanonical(const OverviewRefreshIntent& intent, std::int64_t nowMs) {
    const std::string reason(OverviewStore::rawValue(intent.reason));
    if (!intent.ranges || intent.ranges->empty()) return deps.snapshotLoader(database(), nowMs);
    if (!published) {
        PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                        {{"reason", reason}, {"fallback", "partial_without_snapshot"}});
        return deps.snapshotLoader(database(), nowMs);
    }
    try {
        const auto loaded = deps.rangeLoader(database(), *intent.ranges, nowMs);
        auto byRange = published->byRange;
        for (const auto range : *intent.ranges) {
            const auto fresh = loaded.find(range);
            if (fresh == loaded.end()) {
                throw RefreshInvariantError(RefreshInvariantError::Kind::missingRange, range);
            }
            const auto base = byRange.find(range);
            byRange[range] = base == byRange.end() ? fresh->second : mergeOverviewData(base->second, fresh->second);
        }
        OverviewSnapshot merged{std::move(byRange), overviewEpochMs(deps.now())};
        OverviewStore::validateRefreshInvariants(merged);
        PerformanceTelemetry::increment("overview_refresh.partial_apply_count", 1, {{"reason", reason}});
        return merged;
    } catch (const std::exception&) {
        PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                        {{"reason", reason}, {"fallback", "partial_to_full"}});
        AppLog::error(AppLog::EventID::overviewStoreOverviewRefreshPartialFailedReasonRangesJoinedSeparator,
                      {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(intent.reason)),
                       AppLog::Field::name(AppLog::FieldKey::ranges, refreshRangesLogName(intent.ranges))},
                      std::current_exception());
        return deps.snapshotLoader(database(), nowMs);
    }
}

OverviewPrimaryLoad::Result OverviewPrimaryLoad::loadOptimized(const OverviewRefreshIntent& intent, Run& run) {
    const std::string reason(OverviewStore::rawValue(intent.reason));
    try {
        Result result;
        if (intent.reason == OverviewStore::RefreshReason::dbChange) {
            if (published) {
                AppLog::info(AppLog::EventID::overviewStoreOverviewPrimaryPathReasonPathAggregation,
                             {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(intent.reason))});
                result = {applyAggregationPath(intent, run), intent.ranges, false};
            } else {
                AppLog::info(AppLog::EventID::overviewStoreOverviewPrimaryPathReasonPathLightweightBootstrap,
                             {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(intent.reason))});
                result = loadFallback(intent, run.nowMs, "dbchange_without_snapshot",
                                      "missingSnapshotForDbChange");
            }
        } else {
            AppLog::info(intent.reason == OverviewStore::RefreshReason::initial
                             ? AppLog::EventID::overviewStoreOverviewPrimaryPathReasonPathProjection2
                             : AppLog::EventID::overviewStoreOverviewPrimaryPathReasonPathProjection,
                         {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(intent.reason))});
            const auto t0 = std::chrono::steady_clock::now();
            const auto refreshed = deps.projectionRefreshLoader(layout, false, run.nowMs);
            OverviewStore::validateRefreshInvariants(refreshed.snapshot);
            const std::string mode(OverviewProjectionRefreshResult::rawValue(refreshed.mode));
            PerformanceTelemetry::recordSample(
                "overview_projection_refresh_ms",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                {{"mode", mode}, {"reason", reason}});
            PerformanceTelemetry::increment("overview_projection.primary_apply_count", 1,
                                            {{"mode", mode}, {"reason", reason}});
            result = {refreshed.snapshot, std::nullopt, false};
        }
        PerformanceTelemetry::increment("overview_optimized.primary_apply_count", 1, {{"reason", reason}});
        return result;
    } catch (const std::exception&) {
        const auto error = std::current_exception();
        if (OverviewLoadScope::namesClosedDatabase(error)) throw;
        // A failing optimized path is off for the rest of the run; what
        // stands in for it is no refresh (the run says so and goes again).
        session->disable(PerformanceOptimizationPath::overviewIncremental, "optimized_error");
        auto result = loadFallback(intent, run.nowMs, "optimized_error", exceptionText(error));
        result.optimizedFailed = true;
        return result;
    }
}

OverviewPrimaryLoad::Result OverviewPrimaryLoad::loadFallback(const OverviewRefreshIntent& intent, std::int64_t nowMs,
                                                              const std::string& fallback,
                                                              const std::string& errorText) {
    const std::string reason(OverviewStore::rawValue(intent.reason));
    const auto count = [&](const char* name) {
        PerformanceTelemetry::increment("overview_refresh.fallback", 1, {{"reason", reason}, {"fallback", name}});
    };
    count(fallback.c_str());
    PerformanceTelemetry::recordEvent("overview_optimized_primary_failed",
                                      {{"reason", reason}, {"fallback", fallback}, {"error", errorText}});
    AppLog::error(AppLog::EventID::overviewStoreOverviewOptimizedPrimaryFailedReasonFallback,
                  {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(intent.reason))},
                  std::make_exception_ptr(std::runtime_error(errorText)));
    if (published) {
        count("existing_snapshot");
        return {*published, std::set<OverviewTimeRange>{}, false};
    }
    try {
        if (auto stored = deps.projectionSnapshotLoader(layout)) {
            OverviewStore::validateRefreshInvariants(*stored);
            count("projection_snapshot");
            return {*stored, std::nullopt, false};
        }
    } catch (const std::exception&) {
        count("projection_snapshot_unavailable");
        AppLog::error(AppLog::EventID::overviewStoreOverviewProjectionSnapshotFallbackFailedReason,
                      {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(intent.reason))},
                      std::current_exception());
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto light = deps.lightweightSnapshotLoader(database(), nowMs);
    OverviewStore::validateRefreshInvariants(light);
    count("lightweight_snapshot");
    const double readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    PerformanceTelemetry::recordSample("overview_lightweight_snapshot_ms", readMs, {{"reason", reason}});
    AppLog::info(AppLog::EventID::overviewStoreOverviewLightweightSnapshotLoadedReasonReadMs,
                 {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(intent.reason)),
                  AppLog::Field::integer(AppLog::FieldKey::readMilliseconds, std::int64_t(readMs))});
    return {std::move(light), std::nullopt, false};
}

OverviewSnapshot OverviewPrimaryLoad::applyAggregationPath(const OverviewRefreshIntent& intent, Run& run) {
    auto& engine = *deps.aggregationEngine;
    const std::string reason(OverviewStore::rawValue(intent.reason));
    if (!run.hasHydratedAggregationSequence) {
        run.nextAggregationSequence = engine.hydratedStateMetrics().lastAppliedSequence;
        run.hasHydratedAggregationSequence = true;
    }
    if (published) {
        const auto metrics = engine.hydratedStateMetrics();
        if (!metrics.hasState) {
            try {
                const auto seeded = engine.seed(*published, "store_publish:" + reason, metrics.lastAppliedSequence);
                run.nextAggregationSequence = std::max(run.nextAggregationSequence, seeded.lastAppliedSequence);
                run.hasHydratedAggregationSequence = true;
            } catch (const std::exception&) {
                PerformanceTelemetry::increment("overview_agg.seed_snapshot_failed", 1, {{"reason", reason}});
                AppLog::error(AppLog::EventID::overviewStoreOverviewAggSeedSnapshotFailedReason,
                              {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(intent.reason))},
                              std::current_exception());
            }
        }
    }
    const auto event = [&](std::uint64_t sequence) {
        OverviewAggregationEvent e;
        e.sequence = sequence;
        e.changedRanges = rangesOrAll(intent.ranges);
        e.reason = reason;
        return e;
    };
    try {
        const auto sequence = run.nextAggregationSequence + 1;
        auto snapshot = engine.apply(event(sequence));
        run.nextAggregationSequence = sequence;
        return snapshot;
    } catch (const OverviewAggregationError& error) {
        if (error.kind() != OverviewAggregationError::Kind::outOfOrderEvent) throw;
        PerformanceTelemetry::increment("overview_agg.sequence_resync", 1, {{"reason", reason}});
        PerformanceTelemetry::recordEvent("overview_agg_sequence_resync",
                                          {{"reason", reason},
                                           {"expected", std::to_string(error.expected())},
                                           {"received", std::to_string(error.received())}});
        AppLog::info(AppLog::EventID::overviewStoreOverviewAggSequenceResyncReasonExpectedReceived,
                     {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(intent.reason))});
        run.nextAggregationSequence = error.expected() == 0 ? 0 : error.expected() - 1;
        run.hasHydratedAggregationSequence = true;
        const auto retry = run.nextAggregationSequence + 1;
        auto snapshot = engine.apply(event(retry));
        run.nextAggregationSequence = retry;
        return snapshot;
    }
}

}  // namespace tarnwick
