#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// When the insight cards of an input source were last evaluated, and what they saw.
struct InsightEvalState {
    std::string inputSourceId;
    std::int64_t lastEvalMs = 0;
    std::int64_t lastSeenWordEvents = 0;
    std::int64_t lastSeenTypingBursts = 0;
    std::int64_t lastSeenDailyStats = 0;
    std::optional<std::int64_t> lastSuccessMs;
    std::optional<std::string> lastError;
    std::int64_t updatedAtMs = 0;
};

// Words per day, input source and application.
struct InsightAppDaily {
    std::string date;
    std::string inputSourceId;
    std::string appBundleId;
    std::int64_t totalWords = 0;
    std::int64_t correctWords = 0;
    std::int64_t sumDurationMs = 0;
};

// Words per day, input source and word-length bucket ("3-5", "6-8", "9+").
struct InsightWordLengthDaily {
    std::string date;
    std::string inputSourceId;
    std::string lengthBucket;
    std::int64_t totalWords = 0;
    std::int64_t correctWords = 0;
    std::int64_t sumDurationMs = 0;
};

// One named personal-best metric of an input source. The stage classifier
// keeps its transition markers in the same table under "stage.transition.*".
struct InsightPBMetric {
    std::string metricKey;
    std::string inputSourceId;
    double value = 0;
    std::int64_t achievedAtMs = 0;
    std::int64_t updatedAtMs = 0;
};

template <>
struct RecordTable<InsightEvalState> {
    static constexpr std::string_view name = "insight_eval_state";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 1> primaryKey{"input_source_id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(InsightEvalState, inputSourceId), TARNWICK_FIELD(InsightEvalState, lastEvalMs),
        TARNWICK_FIELD(InsightEvalState, lastSeenWordEvents), TARNWICK_FIELD(InsightEvalState, lastSeenTypingBursts),
        TARNWICK_FIELD(InsightEvalState, lastSeenDailyStats), TARNWICK_FIELD(InsightEvalState, lastSuccessMs),
        TARNWICK_FIELD(InsightEvalState, lastError), TARNWICK_FIELD(InsightEvalState, updatedAtMs));
};

template <>
struct RecordTable<InsightAppDaily> {
    static constexpr std::string_view name = "insight_app_daily";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 3> primaryKey{"date", "input_source_id", "app_bundle_id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(InsightAppDaily, date), TARNWICK_FIELD(InsightAppDaily, inputSourceId),
        TARNWICK_FIELD(InsightAppDaily, appBundleId), TARNWICK_FIELD(InsightAppDaily, totalWords),
        TARNWICK_FIELD(InsightAppDaily, correctWords), TARNWICK_FIELD(InsightAppDaily, sumDurationMs));
};

template <>
struct RecordTable<InsightWordLengthDaily> {
    static constexpr std::string_view name = "insight_word_length_daily";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 3> primaryKey{"date", "input_source_id", "length_bucket"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(InsightWordLengthDaily, date), TARNWICK_FIELD(InsightWordLengthDaily, inputSourceId),
        TARNWICK_FIELD(InsightWordLengthDaily, lengthBucket), TARNWICK_FIELD(InsightWordLengthDaily, totalWords),
        TARNWICK_FIELD(InsightWordLengthDaily, correctWords), TARNWICK_FIELD(InsightWordLengthDaily, sumDurationMs));
};

template <>
struct RecordTable<InsightPBMetric> {
    static constexpr std::string_view name = "insight_pb_metrics";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 2> primaryKey{"metric_key", "input_source_id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(InsightPBMetric, metricKey), TARNWICK_FIELD(InsightPBMetric, inputSourceId),
        TARNWICK_FIELD(InsightPBMetric, value), TARNWICK_FIELD(InsightPBMetric, achievedAtMs),
        TARNWICK_FIELD(InsightPBMetric, updatedAtMs));
};

// The metrics the insight aggregate computation owns in insight_pb_metrics.
inline constexpr std::array<std::string_view, 4> kInsightAggregateMetricKeys{
    "best_daily_wpm", "best_burst_wpm", "best_daily_accuracy", "longest_streak_days"};

// Stores an evaluation state, replacing every column of its input source's row.
void upsertInsightEvalState(Connection& db, const InsightEvalState& state);

// Replaces the application and word-length rows of one day and input source;
// other days and sources stay.
void replaceInsightDailyAggregates(Connection& db, const std::string& date, const std::string& inputSourceId,
                                   const std::vector<InsightAppDaily>& apps,
                                   const std::vector<InsightWordLengthDaily>& lengthBuckets);

// Replaces the aggregate metrics of `inputSourceId` with `metrics`. Only the
// aggregate's own metric keys are cleared first: the stage-transition markers
// kept in the same table survive a recomputation.
void replaceInsightAggregateMetrics(Connection& db, const std::string& inputSourceId,
                                    const std::vector<InsightPBMetric>& metrics);

}  // namespace tarnwick
