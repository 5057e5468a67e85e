#include "insight_cards/InsightAggregateEngine.hpp"

#include <algorithm>
#include <set>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "insight_cards/InsightCalendar.hpp"
#include "models/DatabaseManager.hpp"
#include "models/InsightDayTotals.hpp"
#include "models/db/DatabasePool.hpp"
#include "models/queries/InsightAggregateQueries.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {

std::pair<std::int64_t, std::int64_t> InsightAggregateEngine::dayBoundsMs(std::string_view dayKey) {
    const auto window = localDayWindow(dayKey);
    if (!window) return {0, 0};
    return {window->startMs, window->endMs};
}

InsightAggregateEngine::RunResult InsightAggregateEngine::run(const std::string& inputSourceId,
                                                              std::optional<std::int64_t> sinceMs) const {
    if (inputSourceId.empty()) return {};
    const double startedAt = MonotonicClock::nowSeconds();
    const std::int64_t nowMs = insight_calendar::millisecondsOf(nowProvider_());

    RunResult result;
    result.dayKeys = candidateDays(inputSourceId, sinceMs, nowMs);
    for (const auto& dayKey : result.dayKeys) {
        const auto [apps, buckets] = recomputeDay(inputSourceId, dayKey);
        result.appRowsWritten += apps;
        result.wordLengthRowsWritten += buckets;
    }
    result.personalBestsWritten = recomputePersonalBests(inputSourceId, nowMs);

    PerformanceTelemetry::recordSample("insight_aggregate.total_ms", (MonotonicClock::nowSeconds() - startedAt) * 1000.0);
    PerformanceTelemetry::setGauge("insight_aggregate.days", static_cast<double>(result.dayKeys.size()));
    return result;
}

std::vector<std::string> InsightAggregateEngine::candidateDays(const std::string& inputSourceId,
                                                               std::optional<std::int64_t> sinceMs,
                                                               std::int64_t nowMs) const {
    auto days = db_->scheduledRead("insight_aggregate_engine.candidate_days", [&](Connection& reader) {
        return insight_aggregate_queries::fetchWordEventDays(reader, inputSourceId, sinceMs);
    });
    std::set<std::string> unique(days.begin(), days.end());
    if (sinceMs) {
        // The watermark's day and today are recomputed even without new words.
        unique.insert(formatDayKey(insight_calendar::timeOfMilliseconds(*sinceMs)));
        unique.insert(formatDayKey(insight_calendar::timeOfMilliseconds(nowMs)));
    }
    unique.erase(std::string());
    return {unique.begin(), unique.end()};
}

std::pair<std::int64_t, std::int64_t> InsightAggregateEngine::recomputeDay(const std::string& inputSourceId,
                                                                           const std::string& dayKey) const {
    const auto [start, end] = dayBoundsMs(dayKey);
    // Both lists from one pass over the day's words, read and replaced in one
    // write: a spelling repair that changes the day's flags meanwhile comes
    // either before (its flags are read here) or after (it adjusts these rows).
    return db_->withCountedPool([&](DatabasePool& pool) {
        return pool.write([&](Connection& writer) {
            const auto totals = fetchInsightDayTotals(writer, inputSourceId, start, end);
            std::vector<InsightAppDaily> apps;
            for (const auto& total : totals.apps) {
                apps.push_back(
                    {dayKey, inputSourceId, total.key, total.totalWords, total.correctWords, total.sumDurationMs});
            }
            insight_aggregate_queries::replaceInsightAppDaily(writer, inputSourceId, dayKey, apps);
            std::vector<InsightWordLengthDaily> buckets;
            for (const auto& total : totals.wordLengths) {
                buckets.push_back(
                    {dayKey, inputSourceId, total.key, total.totalWords, total.correctWords, total.sumDurationMs});
            }
            insight_aggregate_queries::replaceInsightWordLengthDaily(writer, inputSourceId, dayKey, buckets);
            return std::pair{static_cast<std::int64_t>(apps.size()), static_cast<std::int64_t>(buckets.size())};
        });
    });
}

std::int64_t InsightAggregateEngine::recomputePersonalBests(const std::string& inputSourceId,
                                                            std::int64_t nowMs) const {
    const auto bests = db_->scheduledRead("insight_aggregate_engine.recompute_personal_bests", [&](Connection& reader) {
        return insight_aggregate_queries::fetchInsightPersonalBests(reader, inputSourceId);
    });
    std::vector<InsightPBMetric> metrics;
    const auto add = [&](const char* key, double value, std::int64_t achievedAtMs) {
        metrics.push_back({key, inputSourceId, value, achievedAtMs, nowMs});
    };
    if (bests.bestDailyWpm) add("best_daily_wpm", bests.bestDailyWpm->second, dayBoundsMs(bests.bestDailyWpm->first).first);
    if (bests.bestBurstWpm) add("best_burst_wpm", bests.bestBurstWpm->second, bests.bestBurstWpm->first);
    if (bests.bestDailyAccuracy) {
        add("best_daily_accuracy", bests.bestDailyAccuracy->second, dayBoundsMs(bests.bestDailyAccuracy->first).first);
    }
    if (bests.longestStreak) {
        add("longest_streak_days", static_cast<double>(bests.longestStreak->second),
            dayBoundsMs(bests.longestStreak->first).first);
    }
    insight_aggregate_queries::replaceInsightPBMetrics(*db_, inputSourceId, metrics);
    return static_cast<std::int64_t>(metrics.size());
}

}  // namespace tarnwick
