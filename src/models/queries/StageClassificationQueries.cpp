#include "models/queries/StageClassificationQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::stage_classification_queries {

std::optional<StageSnapshot> currentSnapshot(Connection& db) {
    auto snapshots = fetchRecords<StageSnapshot>(db,
                                                 "SELECT s.* FROM stage_snapshots s\n"
                                                 "JOIN current_stage c ON c.snapshot_id = s.id\nWHERE c.id = 1");
    if (snapshots.empty()) return std::nullopt;
    return std::move(snapshots.front());
}

void pointCurrentStageAt(Connection& db, std::int64_t snapshotId, std::int64_t nowMs) {
    db.run(
        "INSERT INTO current_stage (id, snapshot_id, updated_at)\nVALUES (1, ?, ?)\n"
        "ON CONFLICT(id) DO UPDATE SET snapshot_id = excluded.snapshot_id, updated_at = excluded.updated_at",
        snapshotId, nowMs);
}

std::optional<std::int64_t> snapshotIdOf(Connection& db, std::int64_t classifierVersion,
                                         const std::string& inputFingerprint) {
    return db.fetchOne<std::int64_t>(
        "SELECT id FROM stage_snapshots WHERE classifier_version = ? AND input_fingerprint = ?\n"
        "ORDER BY id DESC LIMIT 1",
        classifierVersion, inputFingerprint);
}

std::optional<std::int64_t> newestSnapshotId(Connection& db, std::int64_t classifierVersion) {
    return db.fetchOne<std::int64_t>(
        "SELECT id FROM stage_snapshots WHERE classifier_version = ?\n"
        "ORDER BY computed_at DESC, id DESC LIMIT 1",
        classifierVersion);
}

void recordMigratedVersion(Connection& db, std::int64_t classifierVersion, std::int64_t nowMs) {
    db.run(
        "INSERT INTO classifier_version_state (id, last_migrated_version, last_migration_at)\n"
        "VALUES (1, ?, ?)\nON CONFLICT(id) DO UPDATE SET last_migrated_version = "
        "excluded.last_migrated_version, last_migration_at = excluded.last_migration_at",
        classifierVersion, nowMs);
}

std::optional<FocusSession> latestClosedSession(Connection& db) {
    return fetchRecord<FocusSession>(
        db, "SELECT * FROM focus_sessions WHERE end_time IS NOT NULL ORDER BY id DESC LIMIT 1");
}

std::vector<SessionStart> closedSessionsAfter(Connection& db, std::int64_t afterStart, std::int64_t afterId) {
    auto statement = db.prepare(
        "SELECT id, start_time FROM focus_sessions\n"
        "WHERE end_time IS NOT NULL AND (start_time, id) > (?1, ?2)\nORDER BY start_time ASC, id ASC");
    statement.bindAll(afterStart, afterId);
    std::vector<SessionStart> found;
    while (statement.step()) found.push_back({statement.columnInt64(0), statement.columnInt64(1)});
    return found;
}

void deleteSetting(Connection& db, const std::string& key) { db.run("DELETE FROM settings WHERE key = ?", key); }

void deleteTransitionMarker(Connection& db, const std::string& metricKey, const std::string& inputSourceId) {
    db.run("DELETE FROM insight_pb_metrics\nWHERE metric_key = ?\nAND input_source_id = ?", metricKey, inputSourceId);
}

void upsertTransitionMarker(Connection& db, const std::string& metricKey, const std::string& inputSourceId,
                            double value, std::int64_t nowMs) {
    db.run(
        "INSERT INTO insight_pb_metrics (metric_key, input_source_id, value, achieved_at_ms, "
        "updated_at_ms)\nVALUES (?, ?, ?, ?, ?)\n"
        "ON CONFLICT(metric_key, input_source_id) DO UPDATE SET value = excluded.value, "
        "achieved_at_ms = excluded.achieved_at_ms, updated_at_ms = excluded.updated_at_ms",
        metricKey, inputSourceId, value, nowMs, nowMs);
}

}  // namespace tarnwick::stage_classification_queries
