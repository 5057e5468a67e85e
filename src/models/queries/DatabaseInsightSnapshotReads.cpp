#include "models/queries/DatabaseInsightSnapshotReads.hpp"

#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/InsightAggregateQueries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/WeightedWpmQueries.hpp"
#include "models/records/TypingBurst.hpp"

// The insight feature snapshot's reads: each queues one scheduled read of the
// queries in InsightAggregateQueries.cpp and its neighbours.

namespace tarnwick {

namespace {
constexpr std::int64_t kSnapshotWeekMs = 7 * 86'400'000LL;
}  // namespace

DatabaseInsightSnapshotReads::Read<InsightRowCounts> DatabaseInsightSnapshotReads::readInsightRowCounts(
    const std::string& inputSourceId, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_insight_row_counts",
        [inputSourceId](Connection& reader) {
            return insight_aggregate_queries::fetchInsightRowCounts(reader, inputSourceId);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<DatabaseInsightSnapshotReads::DayPeaks>
DatabaseInsightSnapshotReads::readDailyPeakWPM(const std::string& inputSourceId, const std::string& toDay,
                                               std::int64_t minSamples, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_daily_peak_wpm",
        [inputSourceId, toDay, minSamples](Connection& reader) {
            return peak_wpm_queries::fetchKeptDailyPeakWPM(reader, inputSourceId, std::nullopt, toDay, minSamples);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<std::optional<double>> DatabaseInsightSnapshotReads::readWeightedWPM(
    const std::string& inputSourceId, const std::string& fromDay, const std::string& toDay, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_weighted_wpm",
        [inputSourceId, fromDay, toDay](Connection& reader) {
            return weighted_wpm_queries::fetchWeightedWPM(reader, fromDay, toDay, inputSourceId);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<std::vector<DailyStat>> DatabaseInsightSnapshotReads::readDailyStats(
    const std::string& inputSourceId, const std::string& fromDay, const std::string& toDay, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_daily_stats",
        [inputSourceId, fromDay, toDay](Connection& reader) {
            return diagnosis_history_queries::fetchDailyStats(reader, fromDay, toDay, inputSourceId);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<std::map<std::string, double>> DatabaseInsightSnapshotReads::readDailyWeightedWPM(
    const std::string& inputSourceId, const std::string& fromDay, const std::string& toDay, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_daily_weighted_wpm",
        [inputSourceId, fromDay, toDay](Connection& reader) {
            return weighted_wpm_queries::fetchDailyWeightedWPM(reader, fromDay, toDay, inputSourceId);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<InsightCorrectionRates> DatabaseInsightSnapshotReads::readCorrectionRates(
    const std::string& inputSourceId, std::int64_t nowMs, std::int64_t windowDays, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_correction_rates",
        [inputSourceId, nowMs, windowDays](Connection& reader) {
            return insight_aggregate_queries::fetchCorrectionRates(reader, inputSourceId, nowMs, windowDays);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<InsightTopErrorWord> DatabaseInsightSnapshotReads::readTopErrorWord(
    const std::string& inputSourceId, std::int64_t fromMs, std::int64_t toMs, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_top_error_word",
        [inputSourceId, fromMs, toMs](Connection& reader) {
            return insight_aggregate_queries::fetchTopErrorWord(reader, inputSourceId, fromMs, toMs);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<InsightFlowBurstProfile> DatabaseInsightSnapshotReads::readFlowBurstProfile(
    const std::string& inputSourceId, const std::string& fromDay, const std::string& toDay, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_flow_burst_profile",
        [inputSourceId, fromDay, toDay](Connection& reader) {
            return insight_aggregate_queries::flowBurstProfile(
                weighted_wpm_queries::fetchTypingBursts(reader, fromDay, toDay, inputSourceId));
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<std::optional<double>> DatabaseInsightSnapshotReads::readNightWordShare(
    const std::string& inputSourceId, std::int64_t fromMs, std::int64_t toMs, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_night_word_share",
        [inputSourceId, fromMs, toMs](Connection& reader) {
            return insight_aggregate_queries::fetchNightWordShare(reader, inputSourceId, fromMs, toMs);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<std::optional<std::int64_t>> DatabaseInsightSnapshotReads::readUniqueVocabularyCount(
    const std::string& inputSourceId, std::int64_t fromMs, std::int64_t toMs, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_unique_vocabulary_count",
        [inputSourceId, fromMs, toMs](Connection& reader) {
            return insight_aggregate_queries::fetchUniqueVocabularyCount(reader, inputSourceId, fromMs, toMs);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<InsightStreaks> DatabaseInsightSnapshotReads::readStreaks(
    const std::string& inputSourceId, const std::string& sinceDay, const std::string& todayKey,
    const std::string& yesterdayKey, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_streaks",
        [inputSourceId, sinceDay, todayKey, yesterdayKey](Connection& reader) {
            return InsightStreaks{
                insight_aggregate_queries::fetchStreakMaxima(reader, inputSourceId, sinceDay),
                insight_aggregate_queries::fetchActiveDayStreak(reader, inputSourceId, todayKey, yesterdayKey)};
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<InsightTopAppShare> DatabaseInsightSnapshotReads::readTopAppShare(
    const std::string& inputSourceId, const std::string& sinceDay, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_top_app_share",
        [inputSourceId, sinceDay](Connection& reader) {
            return insight_aggregate_queries::fetchTopAppShare(reader, inputSourceId, sinceDay);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<InsightWorkPlayShare> DatabaseInsightSnapshotReads::readWorkPlayShare(
    const std::string& inputSourceId, const std::string& sinceDay, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_work_play_share",
        [inputSourceId, sinceDay](Connection& reader) {
            return insight_aggregate_queries::fetchWorkPlayShare(reader, inputSourceId, sinceDay);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<std::map<std::string, double>> DatabaseInsightSnapshotReads::readWordLengthAccuracy(
    const std::string& inputSourceId, const std::string& sinceDay, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_word_length_accuracy",
        [inputSourceId, sinceDay](Connection& reader) {
            return insight_aggregate_queries::fetchWordLengthAccuracy(reader, inputSourceId, sinceDay);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<std::map<std::string, double>> DatabaseInsightSnapshotReads::readInsightPBMetrics(
    const std::string& inputSourceId, std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_insight_pb_metrics",
        [inputSourceId](Connection& reader) {
            return insight_aggregate_queries::fetchInsightPBMetrics(reader, inputSourceId);
        },
        stop);
}

DatabaseInsightSnapshotReads::Read<std::optional<double>>
DatabaseInsightSnapshotReads::readWordCorrectionRateImprovement(const std::string& word,
                                                                const std::string& inputSourceId, std::int64_t nowMs,
                                                                std::stop_token stop) {
    return manager_.startScheduledRead(
        "database_manager_insight_snapshot_reads.read_word_correction_rate_improvement",
        [word, inputSourceId, nowMs](Connection& reader) {
            return insight_aggregate_queries::fetchWordCorrectionRateImprovement(
                reader, word, inputSourceId, nowMs - kSnapshotWeekMs, nowMs, nowMs - 2 * kSnapshotWeekMs);
        },
        stop);
}

}  // namespace tarnwick
