#include "insights/UserTypingModel.hpp"

#include <algorithm>
#include <ctime>
#include <map>

#include "models/DatabaseManager.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {

namespace {

bool userTypingModelCanRead(DatabaseManager* database) {
    return database && database->lifecycleState() == DatabaseManager::LifecycleState::running;
}

constexpr std::string_view kDrillSessionColumns =
    "SELECT id, timestamp, drill_type, targets, duration_ms,\n       total_words, correct_words, accuracy_pct, wpm\n"
    "FROM drill_sessions\n";

std::vector<DrillSessionRow> drillSessionRows(DatabaseManager* database, std::string_view whereAndOrder,
                                              std::int64_t argument) {
    return database->scheduledRead([&](Connection& db) {
        auto statement = db.cached(std::string(kDrillSessionColumns) + std::string(whereAndOrder));
        statement->bindAll(argument);
        std::vector<DrillSessionRow> rows;
        while (statement->step()) {
            DrillSessionRow row;
            row.id = statement->template column<std::int64_t>(0);
            row.timestamp = statement->template column<std::int64_t>(1);
            row.drillType = statement->template column<std::string>(2);
            row.targets = statement->template column<std::string>(3);
            row.durationMs = statement->template column<std::int64_t>(4);
            row.totalWords = statement->template column<std::int64_t>(5);
            row.correctWords = statement->template column<std::int64_t>(6);
            row.accuracyPct = statement->template column<double>(7);
            row.wpm = statement->template column<double>(8);
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

int localHour(std::int64_t timestampMs) {
    const std::time_t seconds = static_cast<std::time_t>(timestampMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_hour;
}

std::int64_t localMidnightMs(std::int64_t nowMs) {
    const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

}  // namespace

std::optional<double> UserTypingModel::latestSignal(InsightType type, const std::string& target,
                                                    DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return std::nullopt;
    try {
        return database->scheduledRead([&](Connection& db) {
            return db.fetchOne<double>(
                "SELECT signal FROM insight_observations\nWHERE insight_type = ? AND attribution_target = ?\n"
                "ORDER BY timestamp DESC LIMIT 1",
                std::string(caseName(type)), target);
        });
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<double> UserTypingModel::signalHistory(InsightType type, const std::string& target,
                                                   DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    const std::int64_t since = currentTimeMs() - kSignalHistoryWindowMs;
    try {
        return database->scheduledRead([&](Connection& db) {
            return db.fetchColumn<double>(
                "SELECT signal FROM insight_observations\nWHERE insight_type = ? AND attribution_target = ?\n"
                "  AND timestamp >= ?\nORDER BY timestamp DESC",
                std::string(caseName(type)), target, since);
        });
    } catch (...) {
        return {};
    }
}

std::vector<DrillSessionRow> UserTypingModel::recentDrillSessions(std::int64_t limit, DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return drillSessionRows(database, "ORDER BY timestamp DESC\nLIMIT ?", limit);
    } catch (...) {
        return {};
    }
}

std::vector<DrillSessionRow> UserTypingModel::todayDrillSessions(DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return drillSessionRows(database, "WHERE timestamp >= ?\nORDER BY timestamp DESC",
                                localMidnightMs(currentTimeMs()));
    } catch (...) {
        return {};
    }
}

std::vector<HourlyPerformanceRow> UserTypingModel::hourlyPerformance(int days, DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    std::vector<DrillSessionRow> sessions;
    try {
        sessions = drillSessionRows(database, "WHERE timestamp >= ?\nORDER BY timestamp",
                                    currentTimeMs() - static_cast<std::int64_t>(days) * 86'400'000);
    } catch (...) {
        return {};
    }
    struct Sums {
        double weightedWpm = 0, weightedAccuracy = 0, words = 0, wpm = 0, accuracy = 0;
        std::int64_t count = 0;
    };
    std::map<int, Sums> byHour;
    for (const auto& session : sessions) {
        Sums& sums = byHour[localHour(session.timestamp)];
        const double words = static_cast<double>(std::max<std::int64_t>(session.totalWords, 0));
        sums.weightedWpm += session.wpm * words;
        sums.weightedAccuracy += session.accuracyPct * words;
        sums.words += words;
        sums.wpm += session.wpm;
        sums.accuracy += session.accuracyPct;
        ++sums.count;
    }
    std::vector<HourlyPerformanceRow> rows;
    for (const auto& [hour, sums] : byHour) {
        const double n = static_cast<double>(sums.count);
        rows.push_back({hour, sums.words > 0 ? sums.weightedWpm / sums.words : sums.wpm / n,
                        sums.words > 0 ? sums.weightedAccuracy / sums.words : sums.accuracy / n, sums.count});
    }
    return rows;
}

std::int64_t UserTypingModel::perfectAccuracyStreak(DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return 0;
    try {
        const auto accuracies = database->scheduledRead([](Connection& db) {
            return db.fetchColumn<double>("SELECT accuracy_pct FROM drill_sessions\nORDER BY timestamp DESC LIMIT 20");
        });
        std::int64_t streak = 0;
        for (double accuracy : accuracies) {
            if (!(accuracy >= 100.0)) break;
            ++streak;
        }
        return streak;
    } catch (...) {
        return 0;
    }
}

std::map<std::string, double> UserTypingModel::personalBests(DatabaseManager* database) const {
    if (!userTypingModelCanRead(database)) return {};
    try {
        return database->scheduledRead([](Connection& db) {
            auto statement = db.cached("SELECT metric, value FROM personal_bests");
            std::map<std::string, double> bests;
            while (statement->step()) {
                bests[statement->template column<std::string>(0)] = statement->template column<double>(1);
            }
            return bests;
        });
    } catch (...) {
        return {};
    }
}

}  // namespace tarnwick
