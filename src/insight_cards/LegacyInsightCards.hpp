#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "insight_cards/InsightsSnapshot.hpp"
#include "models/ConsistencyStatistics.hpp"
#include "models/queries/WeightedWpmQueries.hpp"

namespace tarnwick {

struct DailyStat;

// The three texts of one card.
struct InsightCardTexts {
    std::string headline;
    std::string subline;
    std::string message;
    bool operator==(const InsightCardTexts&) const = default;
};

// The legacy top row of `layoutID` from one metrics read: personal best (only
// when today matches the best day within 0.1 WPM), momentum, consistency and
// typing volume, three of them. Empty when the read fails; never throws.
std::vector<LegacyInsightCard> loadLegacyInsightCards(DatabaseManager& db, std::chrono::system_clock::time_point now,
                                                      const std::string& layoutID);
// The cards of already read metrics; `seed` varies the wording per day.
std::vector<LegacyInsightCard> makeLegacyInsightCards(const weighted_wpm_queries::LegacyInsightTopRowMetrics& metrics,
                                                      const std::string& seed);

// The variant of `variants` that `key` picks (FNV-1a of the key's bytes);
// none for an empty list.
std::optional<std::string> pickInsightVariant(const std::vector<std::string>& variants, const std::string& key);
// "2025-3-7": the local date of `now` without leading zeros.
std::string legacyInsightSeed(std::chrono::system_clock::time_point now);

// Mean accuracy of the days with words; none without such a day.
std::optional<double> averageActiveDayAccuracy(const std::vector<DailyStat>& days);

InsightCardTexts makePersonalBestTexts(double todayWpm, const std::string& key);
std::string makeMomentumSubline(std::optional<double> week, std::optional<double> previous);
InsightCardTexts makeMomentumTexts(std::optional<double> week, std::optional<double> previous, const std::string& key);
InsightCardTexts makeConsistencyTexts(std::optional<double> accuracy, std::optional<double> lastWeekAccuracy,
                                      const std::optional<ConsistencyResult>& consistency, const std::string& key);
InsightCardTexts makeVolumeTexts(const std::vector<DailyStat>& weekStats, const std::string& key);

}  // namespace tarnwick
