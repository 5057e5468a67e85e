#include "rescoring/ReScoreEngine.hpp"

#include <algorithm>
#include <tuple>

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "models/db/Connection.hpp"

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

std::int64_t changes(Connection& db) { return db.fetchOne<std::int64_t>("SELECT changes()").value_or(0); }

bool leaseHeld(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation) {
    return db
               .fetchOne<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_lock\n"
                                       "WHERE lock_name = ? AND lock_owner = ? AND lock_generation = ?",
                                       lockName, owner, generation)
               .value_or(0) == 1;
}

}  // namespace

CanonicalRescoreError::CanonicalRescoreError(Code code) : std::runtime_error(describe(code)), code_(code) {}

ReScoreEngine::RescoreLockLease ReScoreEngine::acquireRescoreLock(Connection& db, const std::string& lockName,
                                                                  const std::string& owner, std::int64_t nowMs,
                                                                  bool leftByEndedRun) {
    auto row = db.cached("SELECT lock_owner, lock_generation, heartbeat_ms FROM daily_stats_rescore_lock\n"
                         "WHERE lock_name = ?");
    row->bindAll(lockName);
    if (!row->step()) {
        row->reset();
        db.run("INSERT INTO daily_stats_rescore_lock (lock_name, lock_owner, lock_generation, lock_acquired_ms, "
               "heartbeat_ms) VALUES (?, ?, 1, ?, ?)",
               lockName, owner, nowMs, nowMs);
        return {owner, 1};
    }
    const auto generation = row->column<std::int64_t>(1);
    const auto heartbeat = row->column<std::int64_t>(2);
    row->reset();
    // A holder that stopped renewing is taken over, whoever it was; one that
    // can only be an ended run's, at once.
    if (!leftByEndedRun && nowMs - heartbeat <= kLeaseStaleAfterMs)
        throw CanonicalRescoreError(CanonicalRescoreError::Code::lockUnavailable);
    db.run("UPDATE daily_stats_rescore_lock SET lock_owner = ?, lock_generation = ?, lock_acquired_ms = ?, "
           "heartbeat_ms = ? WHERE lock_name = ?",
           owner, generation + 1, nowMs, nowMs, lockName);
    AppLog::info(AppLogEventID::reScoreEngineStage4RescoreReclaimedStaleLockGeneration);
    return {owner, generation + 1};
}

void ReScoreEngine::heartbeatRescoreLock(Connection& db, const std::string& lockName, const RescoreLockLease& lease,
                                         std::int64_t nowMs) {
    db.run("UPDATE daily_stats_rescore_lock SET heartbeat_ms = ?\n"
           "WHERE lock_name = ? AND lock_owner = ? AND lock_generation = ?",
           nowMs, lockName, lease.owner, lease.generation);
    if (changes(db) != 1) throw CanonicalRescoreError(CanonicalRescoreError::Code::lockLost);
}

void ReScoreEngine::withVerifiedRescoreLease(Connection& db, const std::string& lockName,
                                             const RescoreLockLease& lease,
                                             const std::function<void(Connection&)>& body) {
    if (!leaseHeld(db, lockName, lease.owner, lease.generation)) {
        throw CanonicalRescoreError(CanonicalRescoreError::Code::lockLost);
    }
    body(db);
    if (!leaseHeld(db, lockName, lease.owner, lease.generation)) {
        throw CanonicalRescoreError(CanonicalRescoreError::Code::lockLost);
    }
}

void ReScoreEngine::deleteRescoreLock(Connection& db, const std::string& lockName, const RescoreLockLease& lease) {
    db.run("DELETE FROM daily_stats_rescore_lock WHERE lock_name = ? AND lock_owner = ? AND lock_generation = ?",
           lockName, lease.owner, lease.generation);
}

void ReScoreEngine::writeRescoreState(Connection& db, const StateWrite& write, std::int64_t nowMs) {
    std::optional<RescoreLockLease> guard = write.guardLease;
    if (!guard && write.lockOwner && write.lockGeneration) guard = RescoreLockLease{*write.lockOwner, *write.lockGeneration};
    if (guard) {
        const bool held = db.fetchOne<std::int64_t>("SELECT EXISTS(SELECT 1 FROM daily_stats_rescore_lock\n"
                                                    "WHERE lock_name = ? AND lock_owner = ? AND lock_generation = ?)",
                                                    write.lockName, guard->owner, guard->generation)
                              .value_or(0) == 1;
        if (!held) {
            AppLog::warning(
                AppLogEventID::reScoreEngineStage4RescoreWriterescorestateDroppedLeaseNoLongerHeldOwnerGeneration);
            return;
        }
    }
    db.run("INSERT INTO daily_stats_rescore_state (repair_version, state, lock_owner, lock_generation,\n"
           "  active_input_source_id, earliest_affected_date, pending_partitions_json, updated_ms)\n"
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n"
           "ON CONFLICT(repair_version) DO UPDATE SET state = excluded.state, lock_owner = excluded.lock_owner,\n"
           "  lock_generation = excluded.lock_generation, active_input_source_id = excluded.active_input_source_id,\n"
           "  earliest_affected_date = excluded.earliest_affected_date,\n"
           "  pending_partitions_json = excluded.pending_partitions_json, updated_ms = excluded.updated_ms",
           write.repairVersion, write.state, write.lockOwner, write.lockGeneration, write.activeInputSourceId,
           write.earliestAffectedDate, write.pendingPartitionsJSON, nowMs);
}

std::optional<ReScoreEngine::PendingCanonicalRescoreState> ReScoreEngine::readPendingCanonicalRescoreState(
    Connection& db, std::int64_t repairVersion) {
    const bool exists = db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                                  "name = 'daily_stats_rescore_state'")
                            .value_or(0) > 0;
    if (!exists) return std::nullopt;
    auto row = db.cached("SELECT state, lock_owner, lock_generation, active_input_source_id, earliest_affected_date,\n"
                         "  pending_partitions_json FROM daily_stats_rescore_state WHERE repair_version = ?");
    row->bindAll(repairVersion);
    if (!row->step()) return std::nullopt;
    PendingCanonicalRescoreState state{row->column<std::string>(0),
                                       row->column<std::optional<std::string>>(1),
                                       row->column<std::optional<std::int64_t>>(2),
                                       row->column<std::optional<std::string>>(3),
                                       row->column<std::optional<std::string>>(4),
                                       row->column<std::optional<std::string>>(5)};
    row->reset();
    if (state.state != "running" && state.state != "running_with_pending" && state.state != "draining_streak") {
        return std::nullopt;
    }
    return state;
}

void ReScoreEngine::markRescoreRequiresReview(Connection& db, std::int64_t repairVersion,
                                              std::optional<std::int64_t> lockGeneration,
                                              const std::optional<std::string>& lockOwner, std::int64_t nowMs) {
    db.run("UPDATE daily_stats_rescore_state SET state = 'requires_review', lock_owner = NULL, "
           "lock_generation = NULL, updated_ms = ?\n"
           "WHERE repair_version = ? AND ((? IS NOT NULL AND lock_generation = ?) OR lock_generation IS NULL)",
           nowMs, repairVersion, lockGeneration, lockGeneration);
    if (changes(db) == 1) {
        if (lockGeneration && lockOwner) {
            db.run("DELETE FROM daily_stats_rescore_lock WHERE lock_name = ? AND lock_owner = ? AND "
                   "lock_generation = ?",
                   std::string(kCanonicalRescoreLockName), *lockOwner, *lockGeneration);
        }
        // Its one caller: pending partitions that do not read as JSON.
        AppLog::warning(AppLogEventID::reScoreEngineStage4RescoreStateMovedToRequiresReviewReason,
                        {AppLogField::name(AppLogFieldKey::reason, "invalid_pending_partitions_json")});
    } else {
        AppLog::warning(AppLogEventID::reScoreEngineStage4RescoreRequiresReviewTransitionSkippedDueToLockGeneration);
    }
}

}  // namespace tarnwick
