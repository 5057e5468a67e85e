#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trends/TrendComparison.hpp"
#include "vocabulary/OverviewTimeRange.hpp"

namespace tarnwick {

inline constexpr auto kAllOverviewTimeRanges = allOverviewTimeRanges;

// The range whose raw value is exactly `text`; none for any other text.
std::optional<OverviewTimeRange> overviewTimeRange(std::string_view text);

// The words card's change against the previous period.
struct WordsComparison {
    int percent = 0;  // magnitude of the truncated whole-percent change
    std::string label;
    bool isUp = false;  // the truncated change is >= 0
    bool same = false;  // the same count as the previous period
    bool operator==(const WordsComparison&) const = default;

    // As the card shows it: the whole percent it holds ("2% vs yesterday",
    // "<1% vs yesterday", "0% vs yesterday" for the
    // same count), never a decimal it does not have.
    TrendComparison trend() const;
};

// One application of the apps card.
struct AppCardData {
    std::string id;  // bundle identifier
    std::string displayName;
    double wpm = 0;
    double accuracy = 0;  // percent of the application's words typed clean
    int wordCount = 0;
    double deltaWpm = 0;  // wpm minus the card's avgWpm
    bool operator==(const AppCardData&) const = default;
};

struct AppsCardModel {
    std::vector<AppCardData> topApps;  // at most five, most words first
    // The range's output speed (the Output figure); without one the plain mean
    // of the applications that have a speed; 0 while none has.
    double avgWpm = 0;
    int totalAppCount = 0;
    bool operator==(const AppsCardModel&) const = default;
    static const AppsCardModel& empty();
};

// The overview figures of one time range. Texts without data read "--".
struct OverviewData {
    double accuracy = 0;  // keystroke accuracy, percent; 0 below 50 keystrokes
    std::string accuracyAvg = "--";
    double wordAccuracy = 0;  // percent
    std::string wordAccuracyAvg = "--";
    std::optional<TrendComparison> accuracyComparison;
    std::optional<double> flowWpm;  // words per minute in flow, when measured
    double wpm = 0;
    std::string wpmAvg = "--";
    std::string wpmBest = "--";
    std::string wpmDailyAvg = "--";
    std::optional<TrendComparison> wpmComparison;
    bool hasWpmData = false;
    double consistencyScore = 0;
    std::string consistencyLabel = "--";
    bool wpmIsStable = false;
    bool accuracyIsStable = false;
    bool hasConsistencyData = false;
    std::optional<TrendComparison> consistencyComparison;
    double peakWpm = 0;  // words per minute
    int burstCount = 0;
    std::optional<TrendComparison> peakWpmComparison;
    std::string peakWpmAvg = "--";
    std::string peakWpmBest = "--";
    double words = 0;  // words typed in the range
    std::string wordsAvg = "--";
    std::string wordsBest = "--";
    std::string wordsDailyAvg = "--";
    std::optional<WordsComparison> wordsComparison;
    double correctionRate = 0;  // backspaces per 100 keystrokes
    std::vector<double> correctionSparkData;
    bool hasKeystrokeData = false;
    double timeLostMs = 0;
    double timeLostPct = 0;
    double cleanTypingMs = 0;
    int correctedWordCount = 0;
    double avgCostPerWordMs = 0;
    std::optional<TrendComparison> timeLostComparison;
    bool hasTimeLostData = false;
    AppsCardModel appsCard;

    bool operator==(const OverviewData&) const = default;

    // What a range without data shows: numbers 0, texts "--", no comparisons.
    static const OverviewData& empty();
    static const OverviewData& placeholder() { return empty(); }
};

// The figures of every range and when they were computed.
struct OverviewSnapshot {
    std::map<OverviewTimeRange, OverviewData> byRange;
    std::int64_t updatedAtMs = 0;  // milliseconds since 1970
    bool operator==(const OverviewSnapshot&) const = default;

    // The placeholder of every range, computed at the distant past.
    static const OverviewSnapshot& placeholder();
    // 0001-01-01 00:00 UTC in milliseconds since 1970.
    static constexpr std::int64_t kDistantPastMs = -62'135'769'600'000;
};

}  // namespace tarnwick
