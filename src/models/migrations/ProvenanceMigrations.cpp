// v84 to v87: word-event provenance, its guard triggers, the historical lock,
// the frozen de-duplication candidates and the re-scoring tables.
#include <string>

#include "models/migrations/MigrationBodies.hpp"
#include "models/migrations/MigrationSupport.hpp"

namespace tarnwick::migration_bodies {

using namespace migration_support;

namespace {

constexpr const char* kV84 = "v84_cwe_stage_3a_predicates";
constexpr const char* kDedupeKind = "pipeline_v1_dedupe";
constexpr const char* kHistoricalLockKey = "cwe_historical_provenance_locked";

// A counting assertion of v84: a count other than `expected` fails the
// migration with `prefix` and the count.
void assertCount(Connection& db, const char* sql, const std::string& prefix, std::int64_t expected = 0,
                 const std::string& suffix = {}) {
    const std::int64_t count = db.fetchOne<std::optional<std::int64_t>>(sql).value_or(std::nullopt).value_or(0);
    if (count != expected) failMigration(prefix + std::to_string(count) + suffix);
}

void backfillEventSources(Connection& db) {
    db.run(R"sql(UPDATE word_events SET event_source = 'drill' WHERE event_source IS NULL AND app_bundle_id = ?1)sql",
           kDrillBundleId);
    db.execute(R"sql(
UPDATE word_events SET event_source = 'pipeline_v1_legacy'
WHERE event_source IS NULL AND classification_source = 'pipeline_v1';
UPDATE word_events SET event_source = 'legacy'
WHERE event_source IS NULL AND classification_source = 'legacy_detect';
)sql");
    assertCount(db, R"sql(
SELECT COUNT(*) FROM word_events
WHERE event_source IS NULL AND classification_source IS NOT NULL
  AND classification_source NOT IN ('legacy_detect', 'pipeline_v1'))sql",
                std::string(kV84) + " unexpected classification_source rows: ");
    db.execute(R"sql(UPDATE word_events SET event_source = 'legacy' WHERE event_source IS NULL)sql");
    assertCount(db, R"sql(SELECT COUNT(*) FROM word_events WHERE event_source IS NULL)sql",
                std::string(kV84) + " left NULL event_source rows: ");
    assertCount(db, R"sql(
SELECT COUNT(*) FROM word_events
WHERE event_source NOT IN ('legacy', 'pipeline_v1_legacy', 'passive', 'drill', 'synthetic_model'))sql",
                std::string(kV84) + " invalid event_source rows: ");
    assertCount(db, R"sql(
SELECT COUNT(*) FROM word_events WHERE app_bundle_id = 'com.tarnwick.drill' AND event_source <> 'drill')sql",
                std::string(kV84) + " mislabeled drill rows: ");
}

void installProvenanceGuards(Connection& db) {
    db.execute(R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS idx_word_events_passive_attempt_id ON word_events(attempt_id)
    WHERE event_source = 'passive' AND attempt_id IS NOT NULL;
CREATE TABLE IF NOT EXISTS cwe_runtime_contracts (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL,
    updated_ms INTEGER NOT NULL
);
CREATE TRIGGER IF NOT EXISTS trg_word_events_event_source_insert
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN NEW.event_source IS NULL
  OR NEW.event_source NOT IN ('legacy', 'pipeline_v1_legacy', 'passive', 'drill', 'synthetic_model')
BEGIN
    SELECT RAISE(ABORT, 'invalid word_events.event_source');
END;
CREATE TRIGGER IF NOT EXISTS trg_word_events_event_source_update
BEFORE UPDATE OF event_source ON word_events
FOR EACH ROW
WHEN NEW.event_source IS NULL
  OR NEW.event_source NOT IN ('legacy', 'pipeline_v1_legacy', 'passive', 'drill', 'synthetic_model')
BEGIN
    SELECT RAISE(ABORT, 'invalid word_events.event_source');
END;
CREATE TRIGGER IF NOT EXISTS trg_word_events_passive_identity_insert
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN NEW.event_source = 'passive' AND NEW.attempt_id IS NULL
BEGIN
    SELECT RAISE(ABORT, 'passive word_events require attempt_id');
END;
CREATE TRIGGER IF NOT EXISTS trg_word_events_passive_identity_update
BEFORE UPDATE OF event_source, attempt_id ON word_events
FOR EACH ROW
WHEN NEW.event_source = 'passive' AND NEW.attempt_id IS NULL
BEGIN
    SELECT RAISE(ABORT, 'passive word_events require attempt_id');
END;
CREATE TRIGGER IF NOT EXISTS trg_word_events_drill_identity_insert
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN NEW.event_source = 'drill'
  AND (NEW.attempt_id IS NOT NULL OR COALESCE(NEW.app_bundle_id, '') <> 'com.tarnwick.drill')
BEGIN
    SELECT RAISE(ABORT, 'drill word_events require drill bundle and null attempt_id');
END;
CREATE TRIGGER IF NOT EXISTS trg_word_events_drill_identity_update
BEFORE UPDATE OF event_source, attempt_id, app_bundle_id ON word_events
FOR EACH ROW
WHEN NEW.event_source = 'drill'
  AND (NEW.attempt_id IS NOT NULL OR COALESCE(NEW.app_bundle_id, '') <> 'com.tarnwick.drill')
BEGIN
    SELECT RAISE(ABORT, 'drill word_events require drill bundle and null attempt_id');
END;
CREATE TRIGGER IF NOT EXISTS trg_word_events_classification_source_insert
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN (NEW.event_source = 'legacy'
      AND (NEW.classification_source IS NULL OR NEW.classification_source NOT IN ('legacy_detect', 'pipeline_v1')))
  OR (NEW.event_source = 'pipeline_v1_legacy' AND NEW.classification_source IS NOT 'pipeline_v1')
  OR (NEW.event_source = 'drill' AND NEW.classification_source IS NOT 'legacy_detect')
  OR (NEW.event_source = 'passive' AND NEW.classification_source IS NOT NULL
      AND NEW.classification_source NOT IN ('legacy_detect', 'pipeline_v1'))
BEGIN
    SELECT RAISE(ABORT, 'invalid word_events classification provenance for event_source');
END;
CREATE TRIGGER IF NOT EXISTS trg_word_events_classification_source_update
BEFORE UPDATE OF event_source, classification_source ON word_events
FOR EACH ROW
WHEN (NEW.event_source = 'legacy'
      AND (NEW.classification_source IS NULL OR NEW.classification_source NOT IN ('legacy_detect', 'pipeline_v1')))
  OR (NEW.event_source = 'pipeline_v1_legacy' AND NEW.classification_source IS NOT 'pipeline_v1')
  OR (NEW.event_source = 'drill' AND NEW.classification_source IS NOT 'legacy_detect')
  OR (NEW.event_source = 'passive' AND NEW.classification_source IS NOT NULL
      AND NEW.classification_source NOT IN ('legacy_detect', 'pipeline_v1'))
BEGIN
    SELECT RAISE(ABORT, 'invalid word_events classification provenance for event_source');
END;
CREATE TRIGGER IF NOT EXISTS trg_word_events_historical_insert_lock
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN NEW.event_source IN ('legacy', 'pipeline_v1_legacy')
  AND EXISTS (SELECT 1 FROM cwe_runtime_contracts
              WHERE key = 'cwe_historical_provenance_locked' AND value = '1')
BEGIN
    SELECT RAISE(ABORT, 'historical word_events provenance is locked');
END;
CREATE TRIGGER IF NOT EXISTS trg_word_events_delete_dependents_guard
BEFORE DELETE ON word_events
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM keystroke_replay WHERE word_event_id = OLD.id)
  OR EXISTS (SELECT 1 FROM error_patterns WHERE word_event_id = OLD.id)
BEGIN
    SELECT RAISE(ABORT, 'word_events delete would remove dependent rows');
END;
)sql");
    assertCount(db, R"sql(
SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (
    'trg_word_events_event_source_insert', 'trg_word_events_event_source_update',
    'trg_word_events_passive_identity_insert', 'trg_word_events_passive_identity_update',
    'trg_word_events_drill_identity_insert', 'trg_word_events_drill_identity_update',
    'trg_word_events_classification_source_insert', 'trg_word_events_classification_source_update',
    'trg_word_events_historical_insert_lock', 'trg_word_events_delete_dependents_guard'))sql",
                std::string(kV84) + " trigger count ", 10, ", expected 10");
}

}  // namespace

void v84_cwe_stage_3a_predicates(Connection& db) {
    if (!db.tableExists("word_events")) return;
    addColumnIfMissing(db, "word_events", "event_source", R"sql(ALTER TABLE word_events ADD COLUMN event_source TEXT)sql");
    addColumnIfMissing(db, "word_events", "attempt_id", R"sql(ALTER TABLE word_events ADD COLUMN attempt_id TEXT)sql");
    addColumnIfMissing(db, "word_events", "classified_at_ms",
                       R"sql(ALTER TABLE word_events ADD COLUMN classified_at_ms INTEGER)sql");
    backfillEventSources(db);
    installProvenanceGuards(db);
}

void v85_cwe_stage_1_retry_state_and_historical_lock(Connection& db) {
    if (!db.tableExists("word_events")) return;
    addColumnIfMissing(
        db, "word_events", "classification_retry_count",
        R"sql(ALTER TABLE word_events ADD COLUMN classification_retry_count INTEGER NOT NULL DEFAULT 0)sql");
    addColumnIfMissing(db, "word_events", "classification_quarantined_at_ms",
                       R"sql(ALTER TABLE word_events ADD COLUMN classification_quarantined_at_ms INTEGER NULL)sql");
    addColumnIfMissing(db, "word_events", "classification_quarantined_app_version",
                       R"sql(ALTER TABLE word_events ADD COLUMN classification_quarantined_app_version TEXT NULL)sql");
    db.run(R"sql(
INSERT INTO cwe_runtime_contracts (key, value, updated_ms) VALUES (?1, '1', ?2)
ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_ms = excluded.updated_ms)sql",
           kHistoricalLockKey, nowMilliseconds());
}

namespace {

void finishDedupeRun(Connection& db, std::int64_t runId, std::optional<std::int64_t> finishedMs, const char* status,
                     const char* notes) {
    db.run(R"sql(UPDATE data_repairs SET finished_ms = ?2, status = ?3, notes = ?4 WHERE id = ?1)sql", runId,
           finishedMs, status, notes);
}

// Candidate edges: a legacy word event and a pipeline companion of the same
// corrected word, less than a second apart.
constexpr const char* kDedupeEdges = R"sql(
WITH edges AS (
    SELECT l.id AS legacy_id, p.id AS pipeline_id
    FROM word_events AS l
    JOIN word_events AS p
      ON COALESCE(l.app_bundle_id, '') = COALESCE(p.app_bundle_id, '')
     AND COALESCE(l.input_source_id, '') = COALESCE(p.input_source_id, '')
     AND l.first_attempt = p.first_attempt
     AND l.final_word = p.final_word
     AND ABS(l.timestamp - p.timestamp) < 1000
    WHERE l.event_source = 'legacy' AND l.classification_source IN ('legacy_detect', 'pipeline_v1')
      AND p.event_source = 'pipeline_v1_legacy' AND p.classification_source = 'pipeline_v1'
      AND l.was_corrected = 1 AND p.was_corrected = 1
),
fanned AS (
    SELECT legacy_id, pipeline_id,
           COUNT(*) OVER (PARTITION BY legacy_id) AS legacy_fan_out,
           COUNT(*) OVER (PARTITION BY pipeline_id) AS pipeline_fan_out
    FROM edges
)
)sql";

}  // namespace

void v86_cwe_stage_2_pipeline_v1_dedupe(Connection& db) {
    if (!db.tableExists("word_events")) return;
    db.execute(R"sql(
CREATE TABLE IF NOT EXISTS data_repairs (
    id INTEGER PRIMARY KEY,
    repair_kind TEXT NOT NULL,
    repair_version INTEGER NOT NULL,
    started_ms INTEGER NOT NULL,
    finished_ms INTEGER NULL,
    status TEXT NOT NULL,
    merged_count INTEGER NOT NULL DEFAULT 0,
    deleted_count INTEGER NOT NULL DEFAULT 0,
    skipped_ambiguous_count INTEGER NOT NULL DEFAULT 0,
    skipped_missing_count INTEGER NOT NULL DEFAULT 0,
    failed_count INTEGER NOT NULL DEFAULT 0,
    last_processed_id INTEGER NULL,
    db_instance_id TEXT NULL,
    notes TEXT NULL
);
CREATE INDEX IF NOT EXISTS data_repairs_kind_version ON data_repairs(repair_kind, repair_version);
CREATE TABLE IF NOT EXISTS word_event_repair_pairs (
    repair_kind TEXT NOT NULL,
    repair_version INTEGER NOT NULL,
    legacy_id INTEGER NOT NULL,
    pipeline_id INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    PRIMARY KEY (repair_kind, repair_version, legacy_id),
    UNIQUE (repair_kind, repair_version, pipeline_id)
);
CREATE INDEX IF NOT EXISTS word_event_repair_pairs_pending
    ON word_event_repair_pairs(repair_kind, repair_version, status, legacy_id);
)sql");
    const std::int64_t now = nowMilliseconds();
    db.run(R"sql(
INSERT INTO data_repairs (repair_kind, repair_version, started_ms, status, notes)
VALUES (?1, 1, ?2, 'running', 'v86 started'))sql",
           kDedupeKind, now);
    const std::int64_t runId = db.lastInsertRowid();

    const auto lock = db.fetchOne<std::optional<std::string>>(
        R"sql(SELECT value FROM cwe_runtime_contracts WHERE key = ?1)sql", kHistoricalLockKey);
    if (!lock || *lock != std::optional<std::string>("1")) {
        finishDedupeRun(db, runId, now, "requires_review", "historical lock missing");
        return;
    }
    const auto dependents = db.fetchOne<std::optional<std::int64_t>>(R"sql(
SELECT COUNT(*) FROM word_events AS w
WHERE w.event_source = 'pipeline_v1_legacy'
  AND (EXISTS (SELECT 1 FROM keystroke_replay AS r WHERE r.word_event_id = w.id)
       OR EXISTS (SELECT 1 FROM error_patterns AS e WHERE e.word_event_id = w.id)))sql");
    if (dependents && *dependents && **dependents != 0) {
        db.run(R"sql(
UPDATE data_repairs SET finished_ms = ?2, status = 'requires_review', failed_count = ?3,
    notes = 'dependent rows on pipeline companions'
WHERE id = ?1)sql",
               runId, now, **dependents);
        return;
    }

    db.run(R"sql(DELETE FROM word_event_repair_pairs WHERE repair_kind = ?1 AND repair_version = 1)sql",
           kDedupeKind);
    db.run(std::string(kDedupeEdges) + R"sql(
INSERT OR IGNORE INTO word_event_repair_pairs (repair_kind, repair_version, legacy_id, pipeline_id, status)
SELECT ?1, 1, legacy_id, pipeline_id, 'pending' FROM fanned
WHERE legacy_fan_out = 1 AND pipeline_fan_out = 1)sql",
           kDedupeKind);
    const std::int64_t ambiguous =
        db.fetchOne<std::optional<std::int64_t>>(std::string(kDedupeEdges) + R"sql(
SELECT COUNT(DISTINCT pipeline_id) FROM fanned WHERE legacy_fan_out > 1 OR pipeline_fan_out > 1)sql")
            .value_or(std::nullopt)
            .value_or(0);
    const std::int64_t pending =
        db.fetchOne<std::optional<std::int64_t>>(R"sql(
SELECT COUNT(*) FROM word_event_repair_pairs WHERE repair_kind = ?1 AND repair_version = 1 AND status = 'pending')sql",
                                                 kDedupeKind)
            .value_or(std::nullopt)
            .value_or(0);
    const bool nothingToRun = pending < 1;
    const std::optional<std::int64_t> finished =
        nothingToRun ? std::optional<std::int64_t>(nowMilliseconds()) : std::nullopt;
    db.run(R"sql(
UPDATE data_repairs SET
    finished_ms = ?2,
    status = ?3,
    skipped_ambiguous_count = ?4,
    last_processed_id = (SELECT MAX(legacy_id) FROM word_event_repair_pairs
                         WHERE repair_kind = ?6 AND repair_version = 1),
    notes = ?5
WHERE id = ?1)sql",
           runId, finished, nothingToRun ? "complete_all_runnable_pairs" : "pending_runtime_repair", ambiguous,
           nothingToRun ? "no runnable pairs" : "candidate set frozen for runtime repair", kDedupeKind);
}

void v87_cwe_stage_4_daily_stats_rescore(Connection& db) {
    db.execute(R"sql(
CREATE TABLE IF NOT EXISTS daily_stats_rescore_lock (
    lock_name TEXT PRIMARY KEY NOT NULL,
    lock_owner TEXT NOT NULL,
    lock_generation INTEGER NOT NULL,
    lock_acquired_ms INTEGER NOT NULL,
    heartbeat_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS daily_stats_rescore_state (
    repair_version INTEGER PRIMARY KEY,
    state TEXT NOT NULL,
    lock_owner TEXT NULL,
    lock_generation INTEGER NULL,
    active_input_source_id TEXT NULL,
    earliest_affected_date TEXT NULL,
    pending_partitions_json TEXT NULL,
    updated_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS daily_stats_rescore_audit (
    repair_version INTEGER NOT NULL,
    date TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    pre_avg_wpm REAL NULL,
    post_avg_wpm REAL NULL,
    delta_abs REAL NULL,
    delta_pct REAL NULL,
    total_words INTEGER NOT NULL DEFAULT 0,
    companion_row_count INTEGER NOT NULL DEFAULT 0,
    review_status TEXT NOT NULL,
    created_ms INTEGER NOT NULL,
    PRIMARY KEY (repair_version, date, input_source_id)
);
CREATE INDEX IF NOT EXISTS idx_daily_stats_rescore_audit_review_status ON daily_stats_rescore_audit(review_status);
)sql");
}

}  // namespace tarnwick::migration_bodies
