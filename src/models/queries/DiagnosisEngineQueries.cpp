#include "models/queries/DiagnosisEngineQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::diagnosis_engine_queries {

namespace {

constexpr const char* kTransitionsToClassify =
    "FROM letter_transitions WHERE classifier_version IS NULL OR classifier_version < ? "
    "OR pathology_class = 'unclassified'";

constexpr std::string_view kKeyPressColumns =
    "SELECT rowid, key_char, input_source_id, modifier_flags, total_presses, correct_presses FROM key_stats_v2";

std::vector<KeyPresses> readKeyPresses(Connection& db, std::string_view sql) {
    std::vector<KeyPresses> rows;
    auto select = db.prepare(sql);
    while (select.step()) {
        rows.push_back({select.columnInt64(0), select.columnText(1), select.columnText(2), select.columnInt64(3),
                        select.columnInt64(4), select.columnInt64(5)});
    }
    return rows;
}

}  // namespace

void recordTrigram(Connection& db, const std::string& inputSourceId, const std::string& trigram, std::int64_t error,
                   std::int64_t timestampMs) {
    db.run(
        "INSERT INTO letter_trigrams (input_source_id, trigram, total_count, error_count, last_observation_ms, "
        "pathology_class, pathology_severity) VALUES (?, ?, 1, ?, ?, NULL, 0) "
        "ON CONFLICT (input_source_id, trigram) DO UPDATE SET "
        "total_count = total_count + excluded.total_count, error_count = error_count + excluded.error_count, "
        "last_observation_ms = MAX(last_observation_ms, excluded.last_observation_ms)",
        inputSourceId, trigram, error, timestampMs);
}

std::vector<PendingTrigram> unclassifiedTrigrams(Connection& db) {
    std::vector<PendingTrigram> pending;
    auto select = db.prepare(
        "SELECT rowid, trigram, input_source_id FROM letter_trigrams "
        "WHERE pathology_class IS NULL");
    while (select.step()) pending.push_back({select.columnInt64(0), select.columnText(1), select.columnText(2)});
    return pending;
}

void setTrigramPathology(Connection& db, std::int64_t rowid, PathologyClass pathology, std::int64_t severity) {
    db.run("UPDATE letter_trigrams SET pathology_class = ?, pathology_severity = ? WHERE rowid = ?",
           rawValue(pathology), severity, rowid);
}

void forEachTranspositionWord(Connection& db, std::int64_t afterId, std::int64_t throughId,
                              const std::function<void(const TranspositionWord&)>& visit) {
    auto select = db.prepare(
        "SELECT input_source_id, final_word, error_positions, error_types FROM word_events "
        "WHERE id > ? AND id <= ? AND error_types IS NOT NULL AND error_positions IS NOT NULL "
        // Only a listed transposition counts; the test spares decoding the rest.
        "AND error_types LIKE '%transposition%' "
        "AND (event_source = 'passive' "
        "OR (event_source = 'legacy' AND classification_source IN ('legacy_detect', 'pipeline_v1')) "
        "OR (event_source IS NULL AND classification_source = 'legacy_detect')) "
        "AND (app_bundle_id IS NULL OR app_bundle_id != 'com.tarnwick.drill')");
    select.bindAll(afterId, throughId);
    while (select.step()) {
        TranspositionWord word;
        if (!select.isNull(0)) word.inputSourceId = select.columnTextView(0);
        word.finalWord = select.columnTextView(1);
        word.errorPositions = select.columnTextView(2);
        word.errorTypes = select.columnTextView(3);
        visit(word);
    }
}

std::vector<TransitionToClassify> transitionsToClassify(Connection& db, std::int64_t classifierVersion) {
    auto select = db.prepare(
        std::string("SELECT rowid, from_char, to_char, input_source_id, error_count, total_count, sum_flight_ms, "
                    "flight_count ") +
        kTransitionsToClassify);
    select.bindAll(classifierVersion);
    std::vector<TransitionToClassify> rows;
    while (select.step()) {
        rows.push_back({select.columnInt64(0), select.columnText(1), select.columnText(2), select.columnText(3),
                        select.columnInt64(4), select.columnInt64(5), select.isNull(6) ? 0.0 : select.columnDouble(6),
                        select.isNull(7) ? 0 : select.columnInt64(7)});
    }
    return rows;
}

bool hasTransitionsToClassify(Connection& db, std::int64_t classifierVersion) {
    return db.fetchOne<std::int64_t>(std::string("SELECT EXISTS (SELECT 1 ") + kTransitionsToClassify + ")",
                                     classifierVersion)
               .value_or(0) != 0;
}

void setTransitionPathology(Connection& db, std::int64_t rowid, PathologyClass pathology, std::int64_t severity,
                            std::int64_t classifierVersion, std::string_view layoutFamily) {
    db.run(
        "UPDATE letter_transitions SET pathology_class = ?, pathology_severity = ?, classifier_version = ?, "
        "classifier_layout_family = ? WHERE rowid = ?",
        rawValue(pathology), severity, classifierVersion, layoutFamily, rowid);
}

void recordClassifierRun(Connection& db, std::int64_t classifierVersion, std::int64_t nowMs,
                         std::string_view snapshotHash) {
    db.run(
        "INSERT INTO motor_classifier_version_state (id, last_completed_version, last_completed_ms, snapshot_hash) "
        "VALUES (1, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET last_completed_version = excluded.last_completed_version, "
        "last_completed_ms = excluded.last_completed_ms, snapshot_hash = excluded.snapshot_hash",
        classifierVersion, nowMs, snapshotHash);
}

std::vector<KeyPresses> shiftedKeyCandidates(Connection& db) {
    return readKeyPresses(db, std::string(kKeyPressColumns) +
                                  " WHERE pathology_class IS NULL OR pathology_class IN ('unclassified', "
                                  "'shift_chord')");
}

std::vector<KeyPresses> allKeyPresses(Connection& db) { return readKeyPresses(db, kKeyPressColumns); }

void setKeyPathology(Connection& db, std::int64_t rowid, PathologyClass pathology, std::int64_t severity) {
    db.run("UPDATE key_stats_v2 SET pathology_class = ?, pathology_severity = ? WHERE rowid = ?", rawValue(pathology),
           severity, rowid);
}

}  // namespace tarnwick::diagnosis_engine_queries
