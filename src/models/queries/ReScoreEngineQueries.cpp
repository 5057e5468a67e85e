#include "models/queries/ReScoreEngineQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::re_score_engine_queries {

namespace {

// The rows the connection's last write changed, as the engine counts them.
std::int64_t changedRows(Connection& db) { return db.fetchOne<std::int64_t>("SELECT changes()").value_or(0); }

}  // namespace

std::optional<LockHolding> lockHolding(Connection& db, const std::string& lockName) {
    auto row = db.cached(
        "SELECT lock_owner, lock_generation, heartbeat_ms FROM daily_stats_rescore_lock\n"
        "WHERE lock_name = ?");
    row->bindAll(lockName);
    if (!row->step()) return std::nullopt;
    return LockHolding{row->column<std::int64_t>(1), row->column<std::int64_t>(2)};
}

void insertLock(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t nowMs) {
    db.run(
        "INSERT INTO daily_stats_rescore_lock (lock_name, lock_owner, lock_generation, lock_acquired_ms, "
        "heartbeat_ms) VALUES (?, ?, 1, ?, ?)",
        lockName, owner, nowMs, nowMs);
}

void takeOverLock(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation,
                  std::int64_t nowMs) {
    db.run(
        "UPDATE daily_stats_rescore_lock SET lock_owner = ?, lock_generation = ?, lock_acquired_ms = ?, "
        "heartbeat_ms = ? WHERE lock_name = ?",
        owner, generation, nowMs, nowMs, lockName);
}

bool renewLockHeartbeat(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation,
                        std::int64_t nowMs) {
    db.run(
        "UPDATE daily_stats_rescore_lock SET heartbeat_ms = ?\n"
        "WHERE lock_name = ? AND lock_owner = ? AND lock_generation = ?",
        nowMs, lockName, owner, generation);
    return changedRows(db) == 1;
}

bool leaseHeld(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation) {
    return db.fetchOne<std::int64_t>(
                 "SELECT COUNT(*) FROM daily_stats_rescore_lock\n"
                 "WHERE lock_name = ? AND lock_owner = ? AND lock_generation = ?",
                 lockName, owner, generation)
               .value_or(0) == 1;
}

bool leaseRowExists(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation) {
    return db.fetchOne<std::int64_t>(
                 "SELECT EXISTS(SELECT 1 FROM daily_stats_rescore_lock\n"
                 "WHERE lock_name = ? AND lock_owner = ? AND lock_generation = ?)",
                 lockName, owner, generation)
               .value_or(0) == 1;
}

void deleteLock(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation) {
    db.run("DELETE FROM daily_stats_rescore_lock WHERE lock_name = ? AND lock_owner = ? AND lock_generation = ?",
           lockName, owner, generation);
}

void upsertState(Connection& db, const StateRow& row) {
    db.run(
        "INSERT INTO daily_stats_rescore_state (repair_version, state, lock_owner, lock_generation,\n"
        "  active_input_source_id, earliest_affected_date, pending_partitions_json, updated_ms)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(repair_version) DO UPDATE SET state = excluded.state, lock_owner = excluded.lock_owner,\n"
        "  lock_generation = excluded.lock_generation, active_input_source_id = excluded.active_input_source_id,\n"
        "  earliest_affected_date = excluded.earliest_affected_date,\n"
        "  pending_partitions_json = excluded.pending_partitions_json, updated_ms = excluded.updated_ms",
        row.repairVersion, row.state, row.lockOwner, row.lockGeneration, row.activeInputSourceId,
        row.earliestAffectedDate, row.pendingPartitionsJson, row.updatedMs);
}

std::optional<StoredState> storedState(Connection& db, std::int64_t repairVersion) {
    const bool exists = db.fetchOne<std::int64_t>(
                              "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                              "name = 'daily_stats_rescore_state'")
                            .value_or(0) > 0;
    if (!exists) return std::nullopt;
    auto row = db.cached(
        "SELECT state, lock_owner, lock_generation, active_input_source_id, earliest_affected_date,\n"
        "  pending_partitions_json FROM daily_stats_rescore_state WHERE repair_version = ?");
    row->bindAll(repairVersion);
    if (!row->step()) return std::nullopt;
    return StoredState{row->column<std::string>(0),
                       row->column<std::optional<std::string>>(1),
                       row->column<std::optional<std::int64_t>>(2),
                       row->column<std::optional<std::string>>(3),
                       row->column<std::optional<std::string>>(4),
                       row->column<std::optional<std::string>>(5)};
}

bool markStateRequiresReview(Connection& db, std::int64_t repairVersion, std::optional<std::int64_t> lockGeneration,
                             std::int64_t nowMs) {
    db.run(
        "UPDATE daily_stats_rescore_state SET state = 'requires_review', lock_owner = NULL, "
        "lock_generation = NULL, updated_ms = ?\n"
        "WHERE repair_version = ? AND ((? IS NOT NULL AND lock_generation = ?) OR lock_generation IS NULL)",
        nowMs, repairVersion, lockGeneration, lockGeneration);
    return changedRows(db) == 1;
}

}  // namespace tarnwick::re_score_engine_queries
