#include "coaching/pipeline/CoachingHistory.hpp"

#include <algorithm>
#include <ctime>
#include <set>

#include "models/DatabaseManager.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

// Keys and key pairs count once they have this many presses and a computed mastery.
constexpr std::int64_t kMinimumMasteryCount = 20;

std::string localDayKey(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return buffer;
}

}  // namespace

StoredCoachingHistory::StoredCoachingHistory(DatabaseManager* database, std::string inputSourceId,
                                             std::function<std::int64_t()> nowMs)
    : database_(database), inputSourceId_(std::move(inputSourceId)), nowMs_(std::move(nowMs)) {
    if (!nowMs_) nowMs_ = [] { return currentTimeMs(); };
}

bool StoredCoachingHistory::canRead() const {
    return database_ && database_->lifecycleState() == DatabaseManager::LifecycleState::running;
}

std::optional<std::pair<double, double>> StoredCoachingHistory::signalRange(InsightType type,
                                                                            const std::string& target) const {
    if (!canRead()) return std::nullopt;
    try {
        return database_->scheduledRead([&](Connection& db) -> std::optional<std::pair<double, double>> {
            auto statement = db.cached(
                "SELECT MIN(signal), MAX(signal) FROM insight_observations\n"
                "WHERE insight_type = ? AND attribution_target = ?");
            statement->bindAll(std::string(caseName(type)), target);
            if (!statement->step() || statement->isNull(0) || statement->isNull(1)) return std::nullopt;
            return std::pair{statement->columnDouble(0), statement->columnDouble(1)};
        });
    } catch (...) {
        return std::nullopt;
    }
}

std::int64_t StoredCoachingHistory::observationCount(InsightType type, const std::string& target) const {
    if (!canRead()) return 0;
    try {
        return database_->scheduledRead([&](Connection& db) {
            return db.fetchOne<std::int64_t>(
                       "SELECT COUNT(*) FROM insight_observations WHERE insight_type = ? AND attribution_target = ?",
                       std::string(caseName(type)), target)
                .value_or(0);
        });
    } catch (...) {
        return 0;
    }
}

std::vector<double> StoredCoachingHistory::untargetedSignalHistory(InsightType type) const {
    if (!canRead()) return {};
    try {
        const std::int64_t since = nowMs_() - 604'800'000;
        return database_->scheduledRead([&](Connection& db) {
            return db.fetchColumn<double>(
                "SELECT signal FROM insight_observations\n"
                "WHERE insight_type = ? AND attribution_target IS NULL AND timestamp >= ?\n"
                "ORDER BY timestamp DESC",
                std::string(caseName(type)), since);
        });
    } catch (...) {
        return {};
    }
}

std::int64_t StoredCoachingHistory::positiveSignalStreak(InsightType type, const std::string& target) const {
    if (!canRead()) return 0;
    try {
        const auto signals = database_->scheduledRead([&](Connection& db) {
            return db.fetchColumn<double>(
                "SELECT signal FROM insight_observations WHERE insight_type = ? AND attribution_target = ?\n"
                "ORDER BY timestamp DESC LIMIT 20",
                std::string(caseName(type)), target);
        });
        std::int64_t count = 0;
        for (double signal : signals) {
            if (!(signal > 0.0)) break;
            ++count;
        }
        return count;
    } catch (...) {
        return 0;
    }
}

std::optional<double> StoredCoachingHistory::currentKeyMastery(const std::string& key) const {
    if (!canRead() || text::characters(text::trimmed(key)).size() != 1) return std::nullopt;
    const std::string wanted = text::lowercased(text::trimmed(key));
    try {
        return database_->scheduledRead([&](Connection& db) -> std::optional<double> {
            auto statement = db.cached(
                "SELECT key_char, mastery_score FROM key_stats_v2\n"
                "WHERE input_source_id = ? AND total_presses >= ? AND mastery_score IS NOT NULL\n"
                "ORDER BY total_presses DESC");
            statement->bindAll(inputSourceId_, kMinimumMasteryCount);
            while (statement->step()) {
                // Compared here: SQLite lower-cases only ASCII.
                if (text::lowercased(text::trimmed(statement->template column<std::string>(0))) == wanted) {
                    return statement->columnDouble(1) / 100.0;
                }
            }
            return std::nullopt;
        });
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<double> StoredCoachingHistory::currentBigramMastery(const std::string& pair) const {
    const auto keys = text::characters(pair);
    if (!canRead() || keys.size() != 2) return std::nullopt;
    try {
        return database_->scheduledRead([&](Connection& db) {
            return db.fetchOne<double>(
                "SELECT mastery_score / 100.0 FROM letter_transitions\n"
                "WHERE from_char = ? AND to_char = ? AND input_source_id = ? AND total_count >= ?\n"
                "  AND mastery_score IS NOT NULL\nLIMIT 1",
                keys[0], keys[1], inputSourceId_, kMinimumMasteryCount);
        });
    } catch (...) {
        return std::nullopt;
    }
}

std::int64_t StoredCoachingHistory::streakDays(const std::vector<std::string>& dayKeys, std::int64_t nowMs) {
    const std::set<std::string> days(dayKeys.begin(), dayKeys.end());
    std::int64_t count = 0;
    std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
    while (days.contains(localDayKey(seconds))) {
        ++count;
        // Noon of the day before: safe across daylight-saving changes.
        std::tm local{};
        localtime_r(&seconds, &local);
        local.tm_mday -= 1;
        local.tm_hour = 12;
        local.tm_min = local.tm_sec = 0;
        local.tm_isdst = -1;
        seconds = std::mktime(&local);
    }
    return count;
}

std::int64_t StoredCoachingHistory::drillStreakDays() const {
    if (!canRead()) return 0;
    try {
        const auto timestamps = database_->scheduledRead([&](Connection& db) {
            return db.fetchColumn<std::int64_t>("SELECT timestamp FROM drill_sessions ORDER BY timestamp DESC");
        });
        std::vector<std::string> keys;
        keys.reserve(timestamps.size());
        for (std::int64_t ts : timestamps) keys.push_back(localDayKey(static_cast<std::time_t>(ts / 1000)));
        return streakDays(keys, nowMs_());
    } catch (...) {
        return 0;
    }
}

std::vector<TargetedObservationRow> StoredCoachingHistory::recentTargetedObservations(std::int64_t limit) const {
    if (!canRead() || limit < 1) return {};
    try {
        return database_->scheduledRead([&](Connection& db) {
            auto statement = db.cached(
                "SELECT id, timestamp, insight_type, attribution_target, signal, session_id, facts_json\n"
                "FROM insight_observations WHERE attribution_target IS NOT NULL\n"
                "ORDER BY timestamp DESC LIMIT ?");
            statement->bindAll(limit);
            std::vector<TargetedObservationRow> rows;
            while (statement->step()) {
                TargetedObservationRow row;
                row.id = statement->columnInt64(0);
                row.timestampMs = statement->columnInt64(1);
                row.insightTypeName = statement->template column<std::string>(2);
                if (!statement->isNull(3)) row.attributionTarget = statement->template column<std::string>(3);
                row.signalAtObservation = statement->columnDouble(4);
                row.sessionNumber = statement->columnInt64(5);
                row.factsJson = statement->template column<std::string>(6);
                rows.push_back(std::move(row));
            }
            return rows;
        });
    } catch (...) {
        return {};
    }
}

}  // namespace tarnwick
