#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "insights/InsightType.hpp"

namespace tarnwick {

class DatabaseManager;

// The drills of one local hour of day.
struct HourlyPerformanceRow {
    int hour = 0;
    double avgWpm = 0;  // weighted by word counts; a plain mean when no drill has words
    double avgAccuracy = 0;
    std::int64_t count = 0;
};

// A stored drill session as the coaching detectors read it.
struct DrillSessionRow {
    std::int64_t id = 0;
    std::int64_t timestamp = 0;
    std::string drillType;
    std::string targets;
    std::int64_t durationMs = 0;
    std::int64_t totalWords = 0;
    std::int64_t correctWords = 0;
    double accuracyPct = 0;
    double wpm = 0;
};

// The learner read model: what the coaching detectors read of the recorded
// insight observations. Reads never throw: without a running database, or
// when a read fails, they answer none or an empty list.
class UserTypingModel {
public:
    static constexpr std::int64_t kSignalHistoryWindowMs = 604'800'000;  // seven days

    // The signal of the newest observation of `type` about `target`.
    std::optional<double> latestSignal(InsightType type, const std::string& target, DatabaseManager* database) const;
    // The signals of such observations of the last seven days, newest first.
    std::vector<double> signalHistory(InsightType type, const std::string& target, DatabaseManager* database) const;
    // The newest `limit` stored drill sessions, newest first.
    std::vector<DrillSessionRow> recentDrillSessions(std::int64_t limit, DatabaseManager* database) const;
    // How many of the 20 newest drill sessions, from the newest on, were at
    // 100 % accuracy before the first that was not; 0 without a database.
    std::int64_t perfectAccuracyStreak(DatabaseManager* database) const;
    // One row per local hour of day with drills in the last `days` days, by hour.
    std::vector<HourlyPerformanceRow> hourlyPerformance(int days, DatabaseManager* database) const;
    // The drill sessions since local midnight, newest first.
    std::vector<DrillSessionRow> todayDrillSessions(DatabaseManager* database) const;
    // Every stored personal best by metric name ("wpm", "accuracy", ...).
    std::map<std::string, double> personalBests(DatabaseManager* database) const;
};

}  // namespace tarnwick
