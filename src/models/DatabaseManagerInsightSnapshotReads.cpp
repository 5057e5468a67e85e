#include "models/DatabaseManager.hpp"
#include "models/records/TypingBurst.hpp"

// The insight feature snapshot's reads: each queues one scheduled read of the
// queries in DatabaseManagerInsightAggregates.cpp and its neighbours.

namespace tarnwick {

namespace {
constexpr std::int64_t kSnapshotWeekMs = 7 * 86'400'000LL;
}  // namespace

DatabaseManager::Read<InsightRowCounts> DatabaseManager::readInsightRowCounts(const std::string& inputSourceId,
                                                                             std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_insight_row_counts",
        [inputSourceId](Connection& reader) { return fetchInsightRowCounts(reader, inputSourceId); }, stop);
}

DatabaseManager::Read<DatabaseManager::DayPeaks> DatabaseManager::readDailyPeakWPM(const std::string& inputSourceId,
                                                                                  const std::string& toDay,
                                                                                  std::int64_t minSamples,
                                                                                  std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_daily_peak_wpm",
        [inputSourceId, toDay, minSamples](Connection& reader) {
            return fetchKeptDailyPeakWPM(reader, inputSourceId, std::nullopt, toDay, minSamples);
        },
        stop);
}

DatabaseManager::Read<std::optional<double>> DatabaseManager::readWeightedWPM(const std::string& inputSourceId,
                                                                             const std::string& fromDay,
                                                                             const std::string& toDay,
                                                                             std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_weighted_wpm",
        [inputSourceId, fromDay, toDay](Connection& reader) {
            return fetchWeightedWPM(reader, fromDay, toDay, inputSourceId);
        },
        stop);
}

DatabaseManager::Read<std::vector<DailyStat>> DatabaseManager::readDailyStats(const std::string& inputSourceId,
                                                                             const std::string& fromDay,
                                                                             const std::string& toDay,
                                                                             std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_daily_stats",
        [inputSourceId, fromDay, toDay](Connection& reader) {
            return fetchDailyStats(reader, fromDay, toDay, inputSourceId);
        },
        stop);
}

DatabaseManager::Read<std::map<std::string, double>> DatabaseManager::readDailyWeightedWPM(
    const std::string& inputSourceId, const std::string& fromDay, const std::string& toDay, std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_daily_weighted_wpm",
        [inputSourceId, fromDay, toDay](Connection& reader) {
            return fetchDailyWeightedWPM(reader, fromDay, toDay, inputSourceId);
        },
        stop);
}

DatabaseManager::Read<InsightCorrectionRates> DatabaseManager::readCorrectionRates(const std::string& inputSourceId,
                                                                                  std::int64_t nowMs,
                                                                                  std::int64_t windowDays,
                                                                                  std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_correction_rates",
        [inputSourceId, nowMs, windowDays](Connection& reader) {
            return fetchCorrectionRates(reader, inputSourceId, nowMs, windowDays);
        },
        stop);
}

DatabaseManager::Read<InsightTopErrorWord> DatabaseManager::readTopErrorWord(const std::string& inputSourceId,
                                                                            std::int64_t fromMs, std::int64_t toMs,
                                                                            std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_top_error_word",
        [inputSourceId, fromMs, toMs](Connection& reader) {
            return fetchTopErrorWord(reader, inputSourceId, fromMs, toMs);
        },
        stop);
}

DatabaseManager::Read<InsightFlowBurstProfile> DatabaseManager::readFlowBurstProfile(const std::string& inputSourceId,
                                                                                    const std::string& fromDay,
                                                                                    const std::string& toDay,
                                                                                    std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_flow_burst_profile",
        [inputSourceId, fromDay, toDay](Connection& reader) {
            return flowBurstProfile(fetchTypingBursts(reader, fromDay, toDay, inputSourceId));
        },
        stop);
}

DatabaseManager::Read<std::optional<double>> DatabaseManager::readNightWordShare(const std::string& inputSourceId,
                                                                                std::int64_t fromMs, std::int64_t toMs,
                                                                                std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_night_word_share",
        [inputSourceId, fromMs, toMs](Connection& reader) {
            return fetchNightWordShare(reader, inputSourceId, fromMs, toMs);
        },
        stop);
}

DatabaseManager::Read<std::optional<std::int64_t>> DatabaseManager::readUniqueVocabularyCount(
    const std::string& inputSourceId, std::int64_t fromMs, std::int64_t toMs, std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_unique_vocabulary_count",
        [inputSourceId, fromMs, toMs](Connection& reader) {
            return fetchUniqueVocabularyCount(reader, inputSourceId, fromMs, toMs);
        },
        stop);
}

DatabaseManager::Read<InsightStreaks> DatabaseManager::readStreaks(const std::string& inputSourceId,
                                                                  const std::string& sinceDay,
                                                                  const std::string& todayKey,
                                                                  const std::string& yesterdayKey,
                                                                  std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_streaks",
        [inputSourceId, sinceDay, todayKey, yesterdayKey](Connection& reader) {
            return InsightStreaks{fetchStreakMaxima(reader, inputSourceId, sinceDay),
                                  fetchActiveDayStreak(reader, inputSourceId, todayKey, yesterdayKey)};
        },
        stop);
}

DatabaseManager::Read<InsightTopAppShare> DatabaseManager::readTopAppShare(const std::string& inputSourceId,
                                                                          const std::string& sinceDay,
                                                                          std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_top_app_share",
        [inputSourceId, sinceDay](Connection& reader) { return fetchTopAppShare(reader, inputSourceId, sinceDay); },
        stop);
}

DatabaseManager::Read<InsightWorkPlayShare> DatabaseManager::readWorkPlayShare(const std::string& inputSourceId,
                                                                              const std::string& sinceDay,
                                                                              std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_work_play_share",
        [inputSourceId, sinceDay](Connection& reader) { return fetchWorkPlayShare(reader, inputSourceId, sinceDay); },
        stop);
}

DatabaseManager::Read<std::map<std::string, double>> DatabaseManager::readWordLengthAccuracy(
    const std::string& inputSourceId, const std::string& sinceDay, std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_word_length_accuracy",
        [inputSourceId, sinceDay](Connection& reader) {
            return fetchWordLengthAccuracy(reader, inputSourceId, sinceDay);
        },
        stop);
}

DatabaseManager::Read<std::map<std::string, double>> DatabaseManager::readInsightPBMetrics(
    const std::string& inputSourceId, std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_insight_pb_metrics",
        [inputSourceId](Connection& reader) { return fetchInsightPBMetrics(reader, inputSourceId); }, stop);
}

DatabaseManager::Read<std::optional<double>> DatabaseManager::readWordCorrectionRateImprovement(
    const std::string& word, const std::string& inputSourceId, std::int64_t nowMs, std::stop_token stop) {
    return startScheduledRead(
        "database_manager_insight_snapshot_reads.read_word_correction_rate_improvement",
        [word, inputSourceId, nowMs](Connection& reader) {
            return fetchWordCorrectionRateImprovement(reader, word, inputSourceId, nowMs - kSnapshotWeekMs, nowMs,
                                                      nowMs - 2 * kSnapshotWeekMs);
        },
        stop);
}

}  // namespace tarnwick
