#include "models/queries/WordEventHistoricalDedupeRepairQueries.hpp"

#include "models/records/RecordMapping.hpp"

namespace tarnwick::word_event_historical_dedupe_repair_queries {

std::optional<RepairRun> latestRun(Connection& db, std::string_view repairKind, std::int64_t repairVersion) {
    auto latest = db.prepare(
        "SELECT id, status FROM data_repairs WHERE repair_kind = ? AND repair_version = ?\nORDER BY id DESC\nLIMIT 1");
    latest.bindAll(repairKind, repairVersion);
    if (!latest.step()) return std::nullopt;
    return RepairRun{latest.columnInt64(0), latest.columnText(1)};
}

void markRunRunning(Connection& db, std::int64_t runId) {
    db.run("UPDATE data_repairs SET status = 'running', notes = 'runtime repair running' WHERE id = ?", runId);
}

std::vector<RepairPair> pendingPairs(Connection& db, std::string_view repairKind, std::int64_t repairVersion,
                                     std::int64_t limit) {
    auto pending = db.prepare(
        "SELECT legacy_id, pipeline_id FROM word_event_repair_pairs\n"
        "WHERE repair_kind = ? AND repair_version = ? AND status = 'pending'\nORDER BY legacy_id ASC\nLIMIT ?");
    pending.bindAll(repairKind, repairVersion, limit);
    std::vector<RepairPair> pairs;
    while (pending.step()) pairs.push_back({pending.columnInt64(0), pending.columnInt64(1)});
    return pairs;
}

std::optional<std::string> wordEventDayKey(Connection& db, std::int64_t id) {
    return db
        .fetchOne<std::optional<std::string>>(
            "SELECT strftime('%Y-%m-%d', timestamp / 1000, 'unixepoch', 'localtime') FROM word_events WHERE id = ?", id)
        .value_or(std::nullopt);
}

bool wordEventExists(Connection& db, std::int64_t id) {
    return db.fetchOne<bool>("SELECT EXISTS(SELECT 1 FROM word_events WHERE id = ?)", id).value_or(false);
}

std::int64_t dependentRowCount(Connection& db, std::int64_t id) {
    const auto dependents = db.fetchOne<std::optional<std::int64_t>>(
        "SELECT\n  (SELECT COUNT(*) FROM keystroke_replay WHERE word_event_id = ?)\n  +\n"
        "  (SELECT COUNT(*) FROM error_patterns WHERE word_event_id = ?)",
        id, id);
    return dependents && *dependents ? **dependents : 0;
}

std::int64_t mergeClassification(Connection& db, std::int64_t pipelineId, std::int64_t legacyId) {
    db.run(
        "UPDATE word_events SET\n"
        "  error_types = COALESCE((SELECT error_types FROM word_events WHERE id = ?1), error_types),\n"
        "  error_positions = COALESCE((SELECT error_positions FROM word_events WHERE id = ?1), error_positions),\n"
        "  error_keys = COALESCE((SELECT error_keys FROM word_events WHERE id = ?1), error_keys),\n"
        "  intended_keys = COALESCE((SELECT intended_keys FROM word_events WHERE id = ?1), intended_keys),\n"
        "  classified_at_ms = COALESCE((SELECT classified_at_ms FROM word_events WHERE id = ?1), classified_at_ms)\n"
        "WHERE id = ?2",
        pipelineId, legacyId);
    return record_detail::changes(db);
}

std::int64_t deleteLegacyCompanion(Connection& db, std::int64_t pipelineId) {
    db.run("DELETE FROM word_events WHERE id = ? AND event_source = 'pipeline_v1_legacy'", pipelineId);
    return record_detail::changes(db);
}

std::int64_t markPairMerged(Connection& db, std::string_view repairKind, std::int64_t repairVersion,
                            std::int64_t legacyId) {
    db.run(
        "UPDATE word_event_repair_pairs SET status = 'merged'\n"
        "WHERE repair_kind = ? AND repair_version = ? AND legacy_id = ? AND status = 'pending'",
        repairKind, repairVersion, legacyId);
    return record_detail::changes(db);
}

void countMergedPair(Connection& db, std::int64_t legacyId, std::int64_t runId) {
    db.run(
        "UPDATE data_repairs SET merged_count = merged_count + 1, deleted_count = deleted_count + 1,\n"
        "  last_processed_id = ?, notes = 'runtime repair merged pair'\nWHERE id = ?",
        legacyId, runId);
}

void recordSkippedPair(Connection& db, std::string_view repairKind, std::int64_t repairVersion, std::int64_t legacyId,
                       std::int64_t runId) {
    db.run(
        "UPDATE word_event_repair_pairs SET status = 'skipped_missing'\n"
        "WHERE repair_kind = ? AND repair_version = ? AND legacy_id = ?",
        repairKind, repairVersion, legacyId);
    db.run(
        "UPDATE data_repairs SET skipped_missing_count = skipped_missing_count + 1,\n"
        "  last_processed_id = ?, notes = 'runtime repair skipped missing pair'\nWHERE id = ?",
        legacyId, runId);
}

void recordFailedPair(Connection& db, std::string_view repairKind, std::int64_t repairVersion, std::int64_t legacyId,
                      std::int64_t runId, const std::string& notes) {
    db.run(
        "UPDATE word_event_repair_pairs SET status = 'failed'\n"
        "WHERE repair_kind = ? AND repair_version = ? AND legacy_id = ? AND status = 'pending'",
        repairKind, repairVersion, legacyId);
    db.run("UPDATE data_repairs SET failed_count = failed_count + 1, last_processed_id = ?, notes = ?\nWHERE id = ?",
           legacyId, notes, runId);
}

std::int64_t pendingPairCount(Connection& db, std::string_view repairKind, std::int64_t repairVersion) {
    return db
        .fetchOne<std::int64_t>(
            "SELECT COUNT(*) FROM word_event_repair_pairs\n"
            "WHERE repair_kind = ? AND repair_version = ? AND status = 'pending'",
            repairKind, repairVersion)
        .value_or(0);
}

std::optional<std::int64_t> failedPairCount(Connection& db, std::int64_t runId) {
    return db.fetchOne<std::optional<std::int64_t>>("SELECT failed_count FROM data_repairs WHERE id = ?", runId)
        .value_or(std::nullopt);
}

void finishRun(Connection& db, std::int64_t runId, std::int64_t finishedMs, const std::string& status,
               std::string_view notes) {
    db.run("UPDATE data_repairs SET finished_ms = ?, status = ?, notes = ? WHERE id = ?", finishedMs, status, notes,
           runId);
}

}  // namespace tarnwick::word_event_historical_dedupe_repair_queries
