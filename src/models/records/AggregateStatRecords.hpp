#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// One local day and keyboard input source ('' when none is known) of daily_stats.
struct DailyStat {
    std::string date;
    std::string inputSourceId;
    std::int64_t totalWords = 0;
    std::int64_t correctWords = 0;
    double accuracyPct = 0;
    std::optional<double> avgWpm;
    std::optional<double> consistencyScore;
    std::optional<std::int64_t> longestStreak;
    std::optional<std::int64_t> totalCorrections;
    std::optional<std::int64_t> currentStreak;
    std::optional<std::int64_t> totalKeystrokes;
    std::optional<std::int64_t> correctionKeystrokes;
    std::optional<std::int64_t> backspaceCount;
    std::optional<std::int64_t> misspelledWords;
    std::optional<std::int64_t> substitutionCount;
    std::optional<std::int64_t> transpositionCount;
    std::optional<std::int64_t> omissionCount;
    std::optional<std::int64_t> insertionCount;
    std::optional<std::int64_t> anticipationCount;
    std::optional<std::int64_t> doubledKeyCount;
};

// One finger and input source ("unknown" when none) of finger_stats.
struct FingerStat {
    std::int64_t fingerId = 0;
    std::string inputSourceId;
    std::string fingerName;
    std::int64_t totalPresses = 0;
    std::int64_t correctPresses = 0;
    double accuracyPct = 0;
    std::optional<double> avgSpeedMs;
    std::optional<std::string> weakestKey;
};

// One application of app_stats (a table nothing fills any more).
struct AppStat {
    std::string appBundleId;
    std::optional<std::string> appName;
    std::int64_t totalWords = 0;
    double accuracyPct = 0;
    std::optional<double> avgWpm;
};

// One metric of personal_bests (a table nothing fills any more).
struct PersonalBest {
    std::string metric;
    double value = 0;
    std::optional<std::int64_t> achievedAt;
};

template <>
struct RecordTable<DailyStat> {
    static constexpr std::string_view name = "daily_stats";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 2> primaryKey{"date", "input_source_id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(DailyStat, date), TARNWICK_FIELD(DailyStat, inputSourceId),
        TARNWICK_FIELD(DailyStat, totalWords), TARNWICK_FIELD(DailyStat, correctWords),
        TARNWICK_FIELD(DailyStat, accuracyPct), TARNWICK_FIELD(DailyStat, avgWpm),
        TARNWICK_FIELD(DailyStat, consistencyScore), TARNWICK_FIELD(DailyStat, longestStreak),
        TARNWICK_FIELD(DailyStat, totalCorrections), TARNWICK_FIELD(DailyStat, currentStreak),
        TARNWICK_FIELD(DailyStat, totalKeystrokes), TARNWICK_FIELD(DailyStat, correctionKeystrokes),
        TARNWICK_FIELD(DailyStat, backspaceCount), TARNWICK_FIELD(DailyStat, misspelledWords),
        TARNWICK_FIELD(DailyStat, substitutionCount), TARNWICK_FIELD(DailyStat, transpositionCount),
        TARNWICK_FIELD(DailyStat, omissionCount), TARNWICK_FIELD(DailyStat, insertionCount),
        TARNWICK_FIELD(DailyStat, anticipationCount), TARNWICK_FIELD(DailyStat, doubledKeyCount));
};

template <>
struct RecordTable<FingerStat> {
    static constexpr std::string_view name = "finger_stats";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 2> primaryKey{"finger_id", "input_source_id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(FingerStat, fingerId), TARNWICK_FIELD(FingerStat, inputSourceId),
        TARNWICK_FIELD(FingerStat, fingerName), TARNWICK_FIELD(FingerStat, totalPresses),
        TARNWICK_FIELD(FingerStat, correctPresses), TARNWICK_FIELD(FingerStat, accuracyPct),
        TARNWICK_FIELD(FingerStat, avgSpeedMs), TARNWICK_FIELD(FingerStat, weakestKey));
};

template <>
struct RecordTable<AppStat> {
    static constexpr std::string_view name = "app_stats";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 1> primaryKey{"app_bundle_id"};
    static constexpr auto fields =
        std::make_tuple(TARNWICK_FIELD(AppStat, appBundleId), TARNWICK_FIELD(AppStat, appName),
                        TARNWICK_FIELD(AppStat, totalWords), TARNWICK_FIELD(AppStat, accuracyPct),
                        TARNWICK_FIELD(AppStat, avgWpm));
};

template <>
struct RecordTable<PersonalBest> {
    static constexpr std::string_view name = "personal_bests";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 1> primaryKey{"metric"};
    static constexpr auto fields = std::make_tuple(TARNWICK_FIELD(PersonalBest, metric),
                                                   TARNWICK_FIELD(PersonalBest, value),
                                                   TARNWICK_FIELD(PersonalBest, achievedAt));
};

}  // namespace tarnwick
