#include "insights/UserTypingModel.hpp"

#include "models/DatabaseManager.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {

namespace {

bool userTypingModelCanRead(DatabaseManager* database) {
    return database && database->lifecycleState() == DatabaseManager::LifecycleState::running;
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

}  // namespace tarnwick
