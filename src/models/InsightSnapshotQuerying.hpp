#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "models/records/AggregateStatRecords.hpp"

namespace tarnwick {

// Rows of one input source in the three tables the insight cards are built from.
struct InsightRowCounts {
    std::int64_t wordEvents = 0;
    std::int64_t typingBursts = 0;
    std::int64_t dailyStats = 0;
    bool operator==(const InsightRowCounts&) const = default;
};

// Shares of corrected passive words: the recent window and the one before it.
struct InsightCorrectionRates {
    std::optional<double> recent;
    std::optional<double> previous;
    bool operator==(const InsightCorrectionRates&) const = default;
};

struct InsightTopErrorWord {
    std::optional<std::string> word;
    std::optional<std::int64_t> errorCount;
    bool operator==(const InsightTopErrorWord&) const = default;
};

struct InsightFlowBurstProfile {
    std::optional<double> p90Wpm;
    std::optional<double> wpmCoefficientOfVariation;
    std::optional<double> longestBurstSeconds;
    bool operator==(const InsightFlowBurstProfile&) const = default;
};

struct InsightStreakMaxima {
    std::optional<std::int64_t> currentStreak;
    std::optional<std::int64_t> longestStreak;
    bool operator==(const InsightStreakMaxima&) const = default;
};

// The window's error-free word streak maxima, and the days in a row with
// typing up to today (or yesterday while today has none).
struct InsightStreaks {
    InsightStreakMaxima maxima;
    std::optional<std::int64_t> activeDayStreak;  // days in a row with typing
    bool operator==(const InsightStreaks&) const = default;
};

struct InsightTopAppShare {
    std::optional<std::string> bundleId;
    std::optional<double> share;
    bool operator==(const InsightTopAppShare&) const = default;
};

struct InsightWorkPlayShare {
    std::optional<double> workShare;  // fractions
    std::optional<double> playShare;
    bool operator==(const InsightWorkPlayShare&) const = default;
};

// The database reads of the insight feature snapshot. Each call starts one
// read and returns at once; the read runs on the database's read lanes with
// the caller's query intent. A read whose `stop` is requested before it runs
// ends with `CancellationError` without touching the database; a database
// error ends the future with that error. Day keys are local "yyyy-MM-dd",
// inclusive at both ends; millisecond windows are [from, to).
class InsightSnapshotQuerying {
public:
    template <typename T>
    using Read = std::future<T>;
    using DayPeaks = std::vector<std::pair<std::string, double>>;

    virtual ~InsightSnapshotQuerying() = default;

    // Counts of word events, typing bursts and daily rows of the source.
    virtual Read<InsightRowCounts> readInsightRowCounts(const std::string& inputSourceId, std::stop_token stop) = 0;
    // (day key, 90th-percentile WPM of the day's long bursts) up to `toDay`,
    // ascending; only days with at least `minSamples` such bursts.
    virtual Read<DayPeaks> readDailyPeakWPM(const std::string& inputSourceId, const std::string& toDay,
                                            std::int64_t minSamples, std::stop_token stop) = 0;
    // Character-weighted WPM of the bursts of the days.
    virtual Read<std::optional<double>> readWeightedWPM(const std::string& inputSourceId, const std::string& fromDay,
                                                        const std::string& toDay, std::stop_token stop) = 0;
    virtual Read<std::vector<DailyStat>> readDailyStats(const std::string& inputSourceId, const std::string& fromDay,
                                                        const std::string& toDay, std::stop_token stop) = 0;
    // Day key -> character-weighted WPM of that day's bursts.
    virtual Read<std::map<std::string, double>> readDailyWeightedWPM(const std::string& inputSourceId,
                                                                     const std::string& fromDay,
                                                                     const std::string& toDay, std::stop_token stop) = 0;
    // Over the `windowDays` × 24 h before `nowMs` and the same span before that.
    virtual Read<InsightCorrectionRates> readCorrectionRates(const std::string& inputSourceId, std::int64_t nowMs,
                                                             std::int64_t windowDays, std::stop_token stop) = 0;
    virtual Read<InsightTopErrorWord> readTopErrorWord(const std::string& inputSourceId, std::int64_t fromMs,
                                                       std::int64_t toMs, std::stop_token stop) = 0;
    virtual Read<InsightFlowBurstProfile> readFlowBurstProfile(const std::string& inputSourceId,
                                                               const std::string& fromDay, const std::string& toDay,
                                                               std::stop_token stop) = 0;
    virtual Read<std::optional<double>> readNightWordShare(const std::string& inputSourceId, std::int64_t fromMs,
                                                           std::int64_t toMs, std::stop_token stop) = 0;
    virtual Read<std::optional<std::int64_t>> readUniqueVocabularyCount(const std::string& inputSourceId,
                                                                        std::int64_t fromMs, std::int64_t toMs,
                                                                        std::stop_token stop) = 0;
    // Maxima of the daily rows from `sinceDay` on, and the streak alive on
    // `todayKey` or `yesterdayKey`.
    virtual Read<InsightStreaks> readStreaks(const std::string& inputSourceId, const std::string& sinceDay,
                                             const std::string& todayKey, const std::string& yesterdayKey,
                                             std::stop_token stop) = 0;
    // From the application aggregates of the days from `sinceDay` on.
    virtual Read<InsightTopAppShare> readTopAppShare(const std::string& inputSourceId, const std::string& sinceDay,
                                                     std::stop_token stop) = 0;
    virtual Read<InsightWorkPlayShare> readWorkPlayShare(const std::string& inputSourceId,
                                                         const std::string& sinceDay, std::stop_token stop) = 0;
    // Length bucket ("3-5", "6-8", "9+") -> accuracy percent.
    virtual Read<std::map<std::string, double>> readWordLengthAccuracy(const std::string& inputSourceId,
                                                                       const std::string& sinceDay,
                                                                       std::stop_token stop) = 0;
    // Metric key -> value of every insight_pb_metrics row of the source.
    virtual Read<std::map<std::string, double>> readInsightPBMetrics(const std::string& inputSourceId,
                                                                     std::stop_token stop) = 0;
    // Correction rate of `word` (any case) over the 7 × 24 h before the last
    // 7 × 24 h before `nowMs`, minus its rate over the last; none unless both exist.
    virtual Read<std::optional<double>> readWordCorrectionRateImprovement(const std::string& word,
                                                                          const std::string& inputSourceId,
                                                                          std::int64_t nowMs,
                                                                          std::stop_token stop) = 0;
};

}  // namespace tarnwick
