#include "coaching/pipeline/CoachingHistory.hpp"

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/CoachingPipelineQueries.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {

StoredCoachingHistory::StoredCoachingHistory(const UserTypingModel& model, DatabaseManager* database,
                                             std::function<std::int64_t()> nowMs)
    : model_(model), database_(database), nowMs_(std::move(nowMs)) {
    if (!nowMs_) nowMs_ = [] { return currentTimeMs(); };
}

std::optional<std::pair<double, double>> StoredCoachingHistory::signalRange(InsightType type,
                                                                            const std::string& target) const {
    return model_.signalRange(type, target, database_);
}

std::int64_t StoredCoachingHistory::observationCount(InsightType type, const std::string& target) const {
    return model_.observationCount(type, target, database_);
}

std::vector<double> StoredCoachingHistory::untargetedSignalHistory(InsightType type) const {
    if (!database_ || database_->lifecycleState() != DatabaseManager::LifecycleState::running) return {};
    try {
        const std::int64_t since = nowMs_() - UserTypingModel::kSignalHistoryWindowMs;
        return database_->scheduledRead("coaching_history.untargeted_signal_history", [&](Connection& db) {
            return coaching_pipeline_queries::untargetedSignals(db, storedName(type), since);
        });
    } catch (const std::exception& error) {
        logCaughtError("coaching_history.untargeted_signal_history", error);
        return {};
    }
}

std::int64_t StoredCoachingHistory::positiveSignalStreak(InsightType type, const std::string& target) const {
    return model_.positiveSignalStreak(type, target, database_);
}

std::optional<double> StoredCoachingHistory::currentKeyMastery(const std::string& key) const {
    const auto entity = model_.currentKeyEntity(key, database_);
    return entity ? std::optional(entity->masteryScore) : std::nullopt;
}

std::optional<double> StoredCoachingHistory::currentBigramMastery(const std::string& pair) const {
    const auto entity = model_.currentBigramEntity(pair, database_);
    return entity ? std::optional(entity->masteryScore) : std::nullopt;
}

std::int64_t StoredCoachingHistory::drillStreakDays() const { return model_.drillDayStreak(database_); }

std::vector<InsightObservationRow> StoredCoachingHistory::recentTargetedObservations(std::int64_t limit) const {
    return model_.recentAttributedObservations(limit, database_);
}

}  // namespace tarnwick
