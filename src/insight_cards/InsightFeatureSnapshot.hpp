#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tarnwick {

// The one input of every insight card rule: what the database says about one
// input source at one instant. Speeds are WPM, accuracies and work/play
// shares percent (0 to 100), correction rates and other shares fractions; an
// active day is a daily row with words; "the window" is the builder's
// lookback (30 days before `now`).
struct InsightFeatureSnapshot {
    using TimePoint = std::chrono::system_clock::time_point;

    std::string inputSourceId;
    TimePoint now;
    std::int64_t nowMs = 0;  // `now` in milliseconds, truncated toward zero
    std::string daySeed;     // "2024-3-7": seeds the day's card texts

    std::int64_t totalWordEvents = 0;
    std::int64_t totalTypingBursts = 0;
    std::int64_t totalDailyStats = 0;

    std::optional<double> todayWpm;      // today's peak (90th percentile of long bursts), only today's
    std::optional<double> bestDailyWpm;  // best daily peak up to today
    std::optional<double> weekWpm;       // character-weighted, today and the 6 days before
    std::optional<double> previousWeekWpm;
    std::optional<double> weekAccuracy;  // mean of the week's active days
    std::optional<double> previousWeekAccuracy;
    std::optional<double> weekConsistencyScore;  // 0 to 100
    std::optional<std::int64_t> currentStreakDays;  // largest current streak of the window's daily rows
    std::optional<std::int64_t> longestStreakDays;
    std::optional<double> recentCorrectionRate;  // last 7 × 24 h
    std::optional<double> previousCorrectionRate;
    std::optional<std::string> topErrorWord;  // most corrected outside terminals; ties by byte order
    std::optional<std::int64_t> topErrorWordCount;
    std::optional<double> flowBurstWpmP90;
    std::optional<double> flowBurstCv;  // none with fewer than 3 bursts
    std::optional<double> longestBurstSeconds;
    std::optional<double> nightWordShare;  // 20:00 to 05:59 local
    std::optional<double> comebackDeltaAccuracy;  // week minus previous week, both present
    std::optional<std::string> topAppBundleId;
    std::optional<double> topAppShare;
    std::optional<double> workWordShare;  // percent; with playWordShare adds up to 100
    std::optional<double> playWordShare;
    std::optional<double> shortWordAccuracy;   // "3-5" letters
    std::optional<double> mediumWordAccuracy;  // "6-8"
    std::optional<double> longWordAccuracy;    // "9+"
    std::optional<std::int64_t> uniqueVocabularyCount;
    std::optional<std::string> nemesisWord;  // the same as topErrorWord
    std::optional<double> nemesisImprovement;  // previous minus recent correction rate of the word
    // The current streak of today's daily row, else yesterday's: a streak
    // that ended before yesterday is not alive.
    std::optional<std::int64_t> dailyStreakDays;
    std::optional<std::int64_t> improvementStreakDays;  // always present when built
    std::optional<std::int64_t> perfectDaysInLast7;     // always present when built
    std::map<std::string, double> pbMetrics;  // insight_pb_metrics of the source, stage markers included

    bool operator==(const InsightFeatureSnapshot&) const = default;

    // Year, month and day of `date` in the current calendar, without leading
    // zeros: 7 March 2024 gives "2024-3-7".
    static std::string makeDaySeed(TimePoint date);

    // This snapshot seen at `newNow`: `now`, `nowMs` and `daySeed` follow it,
    // every measured field stays.
    InsightFeatureSnapshot restamped(TimePoint newNow) const;
};

}  // namespace tarnwick
