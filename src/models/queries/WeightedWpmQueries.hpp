#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/records/AggregateStatRecords.hpp"
#include "models/records/TypingBurst.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::weighted_wpm_queries {

// The weighted WPM of typing bursts, over day ranges, per day and for the
// insights tab's top row, and the bursts themselves.
//
// Every figure is the character-weighted WPM of typing_bursts: none
// (never 0) when the rows hold no characters. Day keys are local and
// both bounds inclusive; a given source is matched exactly.

struct LegacyInsightTopRowMetrics {
    std::optional<double> todayWpm;
    std::optional<double> bestDailyWpm;
    std::optional<double> weekWpm;
    std::optional<double> previousWeekWpm;
    std::vector<DailyStat> weekStats;
    std::vector<DailyStat> previousWeekStats;
    std::map<std::string, double> weekBurstWpm;
};
std::optional<double> fetchWeightedWPM(DatabaseManager& manager, std::chrono::system_clock::time_point start,
                                       std::chrono::system_clock::time_point end,
                                       const std::optional<std::string>& inputSourceId);
std::optional<double> fetchWeightedWPM(Connection& db, const std::string& startDayKey, const std::string& endDayKey,
                                       const std::optional<std::string>& inputSourceId);
std::map<std::string, double> fetchDailyWeightedWPM(DatabaseManager& manager,
                                                    std::chrono::system_clock::time_point start,
                                                    std::chrono::system_clock::time_point end,
                                                    const std::optional<std::string>& inputSourceId);
std::map<std::string, double> fetchDailyWeightedWPM(Connection& db, const std::string& startDayKey,
                                                    const std::string& endDayKey,
                                                    const std::optional<std::string>& inputSourceId);
// Ordered by start time.
std::vector<TypingBurst> fetchTypingBursts(DatabaseManager& manager, std::chrono::system_clock::time_point start,
                                           std::chrono::system_clock::time_point end,
                                           const std::optional<std::string>& inputSourceId);
std::vector<TypingBurst> fetchTypingBursts(Connection& db, const std::string& startDayKey, const std::string& endDayKey,
                                           const std::optional<std::string>& inputSourceId);
std::optional<double> fetchAllTimeWeightedWPM(Connection& db, const std::optional<std::string>& inputSourceId);
// The figures of the insights tab's top row, all from one read.
LegacyInsightTopRowMetrics fetchLegacyInsightTopRowMetrics(DatabaseManager& manager,
                                                           std::chrono::system_clock::time_point todayStart,
                                                           std::chrono::system_clock::time_point now,
                                                           std::chrono::system_clock::time_point weekStart,
                                                           std::chrono::system_clock::time_point previousWeekStart,
                                                           std::chrono::system_clock::time_point previousWeekEnd,
                                                           const std::string& inputSourceId);
std::optional<double> fetchBestDailyWeightedWPM(Connection& db, const std::string& inputSourceId);
std::vector<DailyStat> fetchSourceDailyStats(Connection& db, const std::string& startDayKey,
                                             const std::string& endDayKey, const std::string& inputSourceId);
std::map<std::string, double> fetchSourceDailyWeightedWPM(Connection& db, const std::string& startDayKey,
                                                          const std::string& endDayKey,
                                                          const std::string& inputSourceId);

}  // namespace tarnwick::weighted_wpm_queries
