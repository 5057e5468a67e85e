#include "rescoring/ReScoreEngine.hpp"

#include <algorithm>
#include <tuple>

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "models/queries/ReScoreEngineQueries.hpp"

namespace tarnwick {

bool DailyStatsPartition::storageOrder(const DailyStatsPartition& a, const DailyStatsPartition& b) {
    return std::tie(a.inputSourceId, a.date) < std::tie(b.inputSourceId, b.date);
}

bool DailyStatsPartition::applyOrder(const DailyStatsPartition& a, const DailyStatsPartition& b) {
    return std::tie(a.date, a.inputSourceId) < std::tie(b.date, b.inputSourceId);
}

std::string pendingPartitionsJson(std::vector<DailyStatsPartition> partitions) {
    std::sort(partitions.begin(), partitions.end(), DailyStatsPartition::storageOrder);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& partition : partitions) {
        list.push_back({{"date", partition.date}, {"inputSourceId", partition.inputSourceId}});
    }
    return list.dump();
}

std::vector<DailyStatsPartition> parsePendingPartitionsJson(const std::string& json) {
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_array()) throw CanonicalRescoreError(CanonicalRescoreError::Code::invalidPendingPartitionsJSON);
    std::vector<DailyStatsPartition> partitions;
    for (const auto& item : parsed) {
        if (!item.is_object() || !item.contains("date") || !item.contains("inputSourceId") ||
            !item["date"].is_string() || !item["inputSourceId"].is_string()) {
            throw CanonicalRescoreError(CanonicalRescoreError::Code::invalidPendingPartitionsJSON);
        }
        partitions.push_back({item["date"].get<std::string>(), item["inputSourceId"].get<std::string>()});
    }
    return partitions;
}

namespace {

const char* describe(CanonicalRescoreError::Code code) {
    switch (code) {
        case CanonicalRescoreError::Code::stage2NotComplete:
            return "Stage 4 daily_stats rescore requires Stage 2 pipeline_v1_dedupe to be complete.";
        case CanonicalRescoreError::Code::lockUnavailable:
            return "Another daily_stats rescore owner is active.";
        case CanonicalRescoreError::Code::lockLost:
            return "Daily stats rescore lock ownership changed during the write.";
        case CanonicalRescoreError::Code::invalidPendingPartitionsJSON:
            return "Daily stats rescore pending partition state is unreadable.";
    }
    return "";
}

}  // namespace

CanonicalRescoreError::CanonicalRescoreError(Code code) : std::runtime_error(describe(code)), code_(code) {}

ReScoreEngine::RescoreLockLease ReScoreEngine::acquireRescoreLock(Connection& db, const std::string& lockName,
                                                                  const std::string& owner, std::int64_t nowMs,
                                                                  bool leftByEndedRun) {
    const auto holding = re_score_engine_queries::lockHolding(db, lockName);
    if (!holding) {
        re_score_engine_queries::insertLock(db, lockName, owner, nowMs);
        return {owner, 1};
    }
    // A holder that stopped renewing is taken over, whoever it was; one that
    // can only be an ended run's, at once.
    if (!leftByEndedRun && nowMs - holding->heartbeatMs <= kLeaseStaleAfterMs)
        throw CanonicalRescoreError(CanonicalRescoreError::Code::lockUnavailable);
    re_score_engine_queries::takeOverLock(db, lockName, owner, holding->generation + 1, nowMs);
    AppLog::info(AppLogEventID::reScoreEngineStage4RescoreReclaimedStaleLockGeneration);
    return {owner, holding->generation + 1};
}

void ReScoreEngine::heartbeatRescoreLock(Connection& db, const std::string& lockName, const RescoreLockLease& lease,
                                         std::int64_t nowMs) {
    if (!re_score_engine_queries::renewLockHeartbeat(db, lockName, lease.owner, lease.generation, nowMs))
        throw CanonicalRescoreError(CanonicalRescoreError::Code::lockLost);
}

void ReScoreEngine::withVerifiedRescoreLease(Connection& db, const std::string& lockName,
                                             const RescoreLockLease& lease,
                                             const std::function<void(Connection&)>& body) {
    if (!re_score_engine_queries::leaseHeld(db, lockName, lease.owner, lease.generation)) {
        throw CanonicalRescoreError(CanonicalRescoreError::Code::lockLost);
    }
    body(db);
    if (!re_score_engine_queries::leaseHeld(db, lockName, lease.owner, lease.generation)) {
        throw CanonicalRescoreError(CanonicalRescoreError::Code::lockLost);
    }
}

void ReScoreEngine::deleteRescoreLock(Connection& db, const std::string& lockName, const RescoreLockLease& lease) {
    re_score_engine_queries::deleteLock(db, lockName, lease.owner, lease.generation);
}

void ReScoreEngine::writeRescoreState(Connection& db, const StateWrite& write, std::int64_t nowMs) {
    std::optional<RescoreLockLease> guard = write.guardLease;
    if (!guard && write.lockOwner && write.lockGeneration) guard = RescoreLockLease{*write.lockOwner, *write.lockGeneration};
    if (guard) {
        if (!re_score_engine_queries::leaseRowExists(db, write.lockName, guard->owner, guard->generation)) {
            AppLog::warning(
                AppLogEventID::reScoreEngineStage4RescoreWriterescorestateDroppedLeaseNoLongerHeldOwnerGeneration);
            return;
        }
    }
    re_score_engine_queries::upsertState(db, {.repairVersion = write.repairVersion,
                                              .state = write.state,
                                              .lockOwner = write.lockOwner,
                                              .lockGeneration = write.lockGeneration,
                                              .activeInputSourceId = write.activeInputSourceId,
                                              .earliestAffectedDate = write.earliestAffectedDate,
                                              .pendingPartitionsJson = write.pendingPartitionsJSON,
                                              .updatedMs = nowMs});
}

std::optional<ReScoreEngine::PendingCanonicalRescoreState> ReScoreEngine::readPendingCanonicalRescoreState(
    Connection& db, std::int64_t repairVersion) {
    auto stored = re_score_engine_queries::storedState(db, repairVersion);
    if (!stored) return std::nullopt;
    if (stored->state != "running" && stored->state != "running_with_pending" && stored->state != "draining_streak") {
        return std::nullopt;
    }
    return PendingCanonicalRescoreState{std::move(stored->state),
                                        std::move(stored->lockOwner),
                                        stored->lockGeneration,
                                        std::move(stored->activeInputSourceId),
                                        std::move(stored->earliestAffectedDate),
                                        std::move(stored->pendingPartitionsJson)};
}

void ReScoreEngine::markRescoreRequiresReview(Connection& db, std::int64_t repairVersion,
                                              std::optional<std::int64_t> lockGeneration,
                                              const std::optional<std::string>& lockOwner, std::int64_t nowMs) {
    if (re_score_engine_queries::markStateRequiresReview(db, repairVersion, lockGeneration, nowMs)) {
        if (lockGeneration && lockOwner) {
            re_score_engine_queries::deleteLock(db, std::string(kCanonicalRescoreLockName), *lockOwner,
                                                *lockGeneration);
        }
        // Its one caller: pending partitions that do not read as JSON.
        AppLog::warning(AppLogEventID::reScoreEngineStage4RescoreStateMovedToRequiresReviewReason,
                        {AppLogField::name(AppLogFieldKey::reason, "invalid_pending_partitions_json")});
    } else {
        AppLog::warning(AppLogEventID::reScoreEngineStage4RescoreRequiresReviewTransitionSkippedDueToLockGeneration);
    }
}

}  // namespace tarnwick
