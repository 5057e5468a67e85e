#include "overview/OverviewShadowParity.hpp"

#include <cmath>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceOptimizationSession.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewRefreshNames.hpp"

namespace tarnwick {

namespace {

constexpr double kOverviewParityTolerance = 0.0001;

bool parityDiffers(double a, double b) { return std::fabs(a - b) > kOverviewParityTolerance; }

std::optional<std::string> trendParityDifference(const std::optional<TrendComparison>& c,
                                                const std::optional<TrendComparison>& o) {
    if (!c && !o) return std::nullopt;
    if (!c) return "present_only_in_optimized";
    if (!o) return "present_only_in_canonical";
    if (parityDiffers(c->delta, o->delta)) return "delta";
    if (c->isPositive != o->isPositive) return "isPositive";
    if (c->label != o->label) return "label";
    if (c->unit != o->unit) return "unit";
    return std::nullopt;
}

std::optional<std::string> wordsParityDifference(const std::optional<WordsComparison>& c,
                                           const std::optional<WordsComparison>& o) {
    if (!c && !o) return std::nullopt;
    if (!c) return "present_only_in_optimized";
    if (!o) return "present_only_in_canonical";
    if (c->percent != o->percent) return "percent";
    if (c->label != o->label) return "label";
    if (c->isUp != o->isUp) return "isUp";
    return std::nullopt;
}

// Switches the optimized path off for the run and says why.
void recordOverviewOptimizedFallback(PerformanceOptimizationSession& session, const std::string& fallback,
                                     OverviewStore::RefreshReason refreshReason, const std::string& details) {
    const std::string reason(OverviewStore::rawValue(refreshReason));
    session.disable(PerformanceOptimizationPath::overviewIncremental, fallback);
    PerformanceTelemetry::increment("overview_refresh.fallback", 1, {{"reason", reason}, {"fallback", fallback}});
    PerformanceTelemetry::recordEvent("overview_optimized_fallback",
                                      {{"reason", reason}, {"fallback", fallback}, {"details", details}});
    AppLog::error(AppLog::EventID::overviewStoreOverviewOptimizedFallbackReasonFallbackDetails,
                  {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(refreshReason))});
}

}  // namespace

void compareOverviewShadowParity(const OverviewStore::ProjectionRefreshLoader& loader,
                                 PerformanceOptimizationSession& session, const std::string& layout,
                                 OverviewStore::RefreshReason reason, std::int64_t nowMs,
                                 const OverviewSnapshot& canonical) {
    const std::string reasonText(OverviewStore::rawValue(reason));
    const auto result = loader(layout, false, nowMs);
    OverviewStore::validateRefreshInvariants(result.snapshot);
    const std::string mode(OverviewProjectionRefreshResult::rawValue(result.mode));
    if (const auto drift = overviewParityDifference(canonical, result.snapshot)) {
        recordOverviewOptimizedFallback(session, "parity_drift", reason, *drift);
        PerformanceTelemetry::increment("overview_optimized.parity.drift_count", 1, {{"reason", reasonText}});
        PerformanceTelemetry::increment("overview_projection.parity_drift_count", 1,
                                        {{"reason", reasonText}, {"mode", mode}});
        PerformanceTelemetry::recordEvent("overview_projection_parity_drift",
                                          {{"reason", reasonText}, {"mode", mode}, {"drift", *drift}});
    } else {
        PerformanceTelemetry::increment("overview_optimized.parity.match_count", 1, {{"reason", reasonText}});
        PerformanceTelemetry::increment("overview_projection.parity_match_count", 1,
                                        {{"reason", reasonText}, {"mode", mode}});
    }
}

void recordOverviewParityFault(PerformanceOptimizationSession& session, OverviewStore::RefreshReason reason,
                               const std::string& errorText) {
    const std::string reasonText(OverviewStore::rawValue(reason));
    recordOverviewOptimizedFallback(session, "projection_fault", reason, errorText);
    PerformanceTelemetry::increment("overview_projection.parity_fault_count", 1, {{"reason", reasonText}});
    PerformanceTelemetry::recordEvent("overview_projection_parity_fault",
                                      {{"reason", reasonText}, {"error", errorText}});
}

std::optional<std::string> overviewParityDifference(const OverviewData& c, const OverviewData& o) {
    const std::pair<const char*, std::pair<double, double>> numbers[] = {
        {"accuracy", {c.accuracy, o.accuracy}},       {"wordAccuracy", {c.wordAccuracy, o.wordAccuracy}},
        {"wpm", {c.wpm, o.wpm}},                      {"consistencyScore", {c.consistencyScore, o.consistencyScore}},
        {"peakWpm", {c.peakWpm, o.peakWpm}},          {"words", {c.words, o.words}},
        {"correctionRate", {c.correctionRate, o.correctionRate}}};
    for (const auto& [path, values] : numbers) {
        if (parityDiffers(values.first, values.second)) return path;
    }
    if (c.burstCount != o.burstCount) return "burstCount";
    if (c.hasWpmData != o.hasWpmData) return "hasWpmData";
    if (c.hasConsistencyData != o.hasConsistencyData) return "hasConsistencyData";
    if (c.hasKeystrokeData != o.hasKeystrokeData) return "hasKeystrokeData";
    const std::pair<const char*, std::pair<const std::string*, const std::string*>> texts[] = {
        {"accuracyAvg", {&c.accuracyAvg, &o.accuracyAvg}},
        {"wordAccuracyAvg", {&c.wordAccuracyAvg, &o.wordAccuracyAvg}},
        {"wpmAvg", {&c.wpmAvg, &o.wpmAvg}},
        {"wpmBest", {&c.wpmBest, &o.wpmBest}},
        {"consistencyLabel", {&c.consistencyLabel, &o.consistencyLabel}},
        {"peakWpmAvg", {&c.peakWpmAvg, &o.peakWpmAvg}},
        {"peakWpmBest", {&c.peakWpmBest, &o.peakWpmBest}},
        {"wordsAvg", {&c.wordsAvg, &o.wordsAvg}},
        {"wordsBest", {&c.wordsBest, &o.wordsBest}}};
    for (const auto& [path, values] : texts) {
        if (*values.first != *values.second) return path;
    }
    if (c.wpmIsStable != o.wpmIsStable) return "wpmIsStable";
    if (c.accuracyIsStable != o.accuracyIsStable) return "accuracyIsStable";
    if (c.correctionSparkData.size() != o.correctionSparkData.size()) return "correctionSparkData_count";
    for (std::size_t i = 0; i < c.correctionSparkData.size(); ++i) {
        if (parityDiffers(c.correctionSparkData[i], o.correctionSparkData[i])) {
            return "correctionSparkData[" + std::to_string(i) + "]";
        }
    }
    if (c.appsCard.totalAppCount != o.appsCard.totalAppCount) return "appsCard.totalAppCount";
    if (parityDiffers(c.appsCard.avgWpm, o.appsCard.avgWpm)) return "appsCard.avgWpm";
    if (c.appsCard.topApps.size() != o.appsCard.topApps.size()) return "appsCard.topApps_count";
    for (std::size_t i = 0; i < c.appsCard.topApps.size(); ++i) {
        const auto& a = c.appsCard.topApps[i];
        const auto& b = o.appsCard.topApps[i];
        const auto at = [&](const char* field) {
            return "appsCard.topApps[" + std::to_string(i) + "]." + field;
        };
        if (a.id != b.id) return at("id");
        if (a.displayName != b.displayName) return at("displayName");
        if (parityDiffers(a.wpm, b.wpm)) return at("wpm");
        if (parityDiffers(a.accuracy, b.accuracy)) return at("accuracy");
        if (a.wordCount != b.wordCount) return at("wordCount");
        if (parityDiffers(a.deltaWpm, b.deltaWpm)) return at("deltaWpm");
    }
    const std::pair<const char*, std::pair<const std::optional<TrendComparison>*, const std::optional<TrendComparison>*>>
        comparisons[] = {{"accuracyComparison", {&c.accuracyComparison, &o.accuracyComparison}},
                         {"wpmComparison", {&c.wpmComparison, &o.wpmComparison}},
                         {"consistencyComparison", {&c.consistencyComparison, &o.consistencyComparison}},
                         {"peakWpmComparison", {&c.peakWpmComparison, &o.peakWpmComparison}}};
    for (const auto& [path, values] : comparisons) {
        if (auto sub = trendParityDifference(*values.first, *values.second)) return std::string(path) + "." + *sub;
    }
    if (auto sub = wordsParityDifference(c.wordsComparison, o.wordsComparison)) return "wordsComparison." + *sub;
    return std::nullopt;
}

std::optional<std::string> overviewParityDifference(const OverviewSnapshot& canonical,
                                                     const OverviewSnapshot& optimized) {
    for (const auto range : kAllOverviewTimeRanges) {
        const auto c = canonical.byRange.find(range);
        const auto o = optimized.byRange.find(range);
        if (c == canonical.byRange.end() || o == optimized.byRange.end()) {
            return "missing_range:" + std::string(tarnwick::rawValue(range));
        }
        if (auto path = overviewParityDifference(c->second, o->second)) {
            return std::string(tarnwick::rawValue(range)) + ":" + *path;
        }
    }
    return std::nullopt;
}

}  // namespace tarnwick
