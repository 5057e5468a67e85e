#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/InsightSnapshotQuerying.hpp"
#include "models/records/InsightAggregateRecords.hpp"
#include "models/records/TypingBurst.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::insight_aggregate_queries {

// The insight features' aggregates: the figures the insight cards are
// computed from, and the daily and personal-best tables kept for them.
//
// Time ranges are half-open [from, to). Passive typing only unless said.

using InsightRowCounts = tarnwick::InsightRowCounts;
using CorrectionRates = InsightCorrectionRates;
using TopErrorWord = InsightTopErrorWord;
using FlowBurstProfile = InsightFlowBurstProfile;
using StreakMaxima = InsightStreakMaxima;
using TopAppShare = InsightTopAppShare;
using WorkPlayShare = InsightWorkPlayShare;
// Loads the bursts of the days from `from` to `to` inclusive, ordered by start.
using TypingBurstsLoader =
    std::function<std::vector<TypingBurst>(const std::string& inputSourceId, std::chrono::system_clock::time_point from,
                                           std::chrono::system_clock::time_point to)>;

// All rows of the source, drills included.
InsightRowCounts fetchInsightRowCounts(Connection& reader, const std::string& inputSourceId);
// The first of the counts alone, and the other two beside it.
std::int64_t fetchInsightWordEventCount(Connection& reader, const std::string& inputSourceId);
InsightRowCounts fetchInsightRowCounts(Connection& reader, const std::string& inputSourceId, std::int64_t wordEvents);
InsightRowCounts fetchInsightRowCounts(DatabaseManager& manager, const std::string& inputSourceId);
// Shares of corrected words over the last `windowDays` days before
// `nowMs` and the same span before that.
CorrectionRates fetchCorrectionRates(DatabaseManager& manager, const std::string& inputSourceId, std::int64_t nowMs,
                                     std::int64_t windowDays);
CorrectionRates fetchCorrectionRates(Connection& reader, const std::string& inputSourceId, std::int64_t nowMs,
                                     std::int64_t windowDays);
// The word corrected most often outside terminals; ties by word.
TopErrorWord fetchTopErrorWord(DatabaseManager& manager, const std::string& inputSourceId,
                               std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to);
TopErrorWord fetchTopErrorWord(Connection& reader, const std::string& inputSourceId, std::int64_t fromMs,
                               std::int64_t toMs);
// From the bursts `loadBursts` returns (the typing-burst range read).
FlowBurstProfile fetchFlowBurstProfile(const std::string& inputSourceId, std::chrono::system_clock::time_point from,
                                       std::chrono::system_clock::time_point to, const TypingBurstsLoader& loadBursts);
FlowBurstProfile flowBurstProfile(const std::vector<TypingBurst>& bursts);
// Share of words typed from 20:00 to 05:59 local time.
std::optional<double> fetchNightWordShare(DatabaseManager& manager, const std::string& inputSourceId,
                                          std::chrono::system_clock::time_point from,
                                          std::chrono::system_clock::time_point to);
std::optional<double> fetchNightWordShare(Connection& reader, const std::string& inputSourceId, std::int64_t fromMs,
                                          std::int64_t toMs);
// Distinct words (ASCII case folded) outside terminals.
std::optional<std::int64_t> fetchUniqueVocabularyCount(DatabaseManager& manager, const std::string& inputSourceId,
                                                       std::chrono::system_clock::time_point from,
                                                       std::chrono::system_clock::time_point to);
std::optional<std::int64_t> fetchUniqueVocabularyCount(Connection& reader, const std::string& inputSourceId,
                                                       std::int64_t fromMs, std::int64_t toMs);
StreakMaxima fetchStreakMaxima(Connection& reader, const std::string& inputSourceId, const std::string& sinceDay);
TopAppShare fetchTopAppShare(Connection& reader, const std::string& inputSourceId, const std::string& sinceDay);
// A bundle id naming a work application (plain substring test).
bool isWorkAppBundle(std::string_view bundleId);
WorkPlayShare fetchWorkPlayShare(DatabaseManager& manager, const std::string& inputSourceId,
                                 std::chrono::system_clock::time_point since);
WorkPlayShare fetchWorkPlayShare(Connection& reader, const std::string& inputSourceId, const std::string& sinceDay);
// Length bucket -> accuracy percent.
std::map<std::string, double> fetchWordLengthAccuracy(Connection& reader, const std::string& inputSourceId,
                                                      const std::string& sinceDay);
std::map<std::string, double> fetchInsightPBMetrics(Connection& reader, const std::string& inputSourceId);
std::map<std::string, double> fetchInsightPBMetrics(DatabaseManager& manager, const std::string& inputSourceId);
// Previous minus recent correction rate of `word`; none unless both exist.
std::optional<double> fetchWordCorrectionRateImprovement(Connection& reader, const std::string& word,
                                                         const std::string& inputSourceId, std::int64_t recentStartMs,
                                                         std::int64_t nowMs, std::int64_t previousStartMs);
// Local day keys with any stored word of the source, ascending.
std::vector<std::string> fetchWordEventDays(Connection& reader, const std::string& inputSourceId,
                                            std::optional<std::int64_t> sinceMs);
// How many days in a row the source has typed words, back from
// `todayKey`, or from `yesterdayKey` while today has none yet; none when
// neither day has.
std::optional<std::int64_t> fetchActiveDayStreak(Connection& reader, const std::string& inputSourceId,
                                                 const std::string& todayKey, const std::string& yesterdayKey);
// Totals of the passive words of [startMs, endMs) per application (rows
// without an application left out) and per word-length bucket ("3-5",
// "6-8", "9+"; shorter words and words without a final word left out).
struct InsightWordTotals {
    std::string key;  // the application or the bucket
    std::int64_t totalWords = 0;
    std::int64_t correctWords = 0;  // neither corrected nor misspelled
    std::int64_t sumDurationMs = 0;
    bool operator==(const InsightWordTotals&) const = default;
};
std::vector<InsightWordTotals> fetchInsightAppTotals(Connection& reader, const std::string& inputSourceId,
                                                     std::int64_t startMs, std::int64_t endMs);
std::vector<InsightWordTotals> fetchInsightWordLengthTotals(Connection& reader, const std::string& inputSourceId,
                                                            std::int64_t startMs, std::int64_t endMs);
// The source's personal bests; a day-based best names its day key, the
// burst best its start time. Ties go to the earliest.
struct InsightPersonalBests {
    std::optional<std::pair<std::string, double>> bestDailyWpm;
    std::optional<std::pair<std::int64_t, double>> bestBurstWpm;
    std::optional<std::pair<std::string, double>> bestDailyAccuracy;
    std::optional<std::pair<std::string, std::int64_t>> longestStreak;
    bool operator==(const InsightPersonalBests&) const = default;
};
InsightPersonalBests fetchInsightPersonalBests(Connection& reader, const std::string& inputSourceId);
void replaceInsightAppDaily(Connection& writer, const std::string& inputSourceId, const std::string& dayKey,
                            const std::vector<InsightAppDaily>& rows);
void replaceInsightWordLengthDaily(Connection& writer, const std::string& inputSourceId, const std::string& dayKey,
                                   const std::vector<InsightWordLengthDaily>& rows);
// The day's rows of the source, each in a write transaction of its own.
void replaceInsightAppDaily(DatabaseManager& manager, const std::string& inputSourceId, const std::string& dayKey,
                            const std::vector<InsightAppDaily>& rows);
void replaceInsightWordLengthDaily(DatabaseManager& manager, const std::string& inputSourceId,
                                   const std::string& dayKey, const std::vector<InsightWordLengthDaily>& rows);
// Replaces the aggregate's personal-best metrics of the source in one
// transaction; the stage-transition markers of the same table stay.
void replaceInsightPBMetrics(DatabaseManager& manager, const std::string& inputSourceId,
                             const std::vector<InsightPBMetric>& metrics);

}  // namespace tarnwick::insight_aggregate_queries
