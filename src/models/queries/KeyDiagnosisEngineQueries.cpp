#include "models/queries/KeyDiagnosisEngineQueries.hpp"

#include "models/db/Connection.hpp"
#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick::key_diagnosis_engine_queries {

std::optional<std::int64_t> errorKindCountersStart(Connection& db) {
    if (!db.tableExists("schema_migration_timestamps")) return std::nullopt;
    return db.fetchOne<std::int64_t>(
        "SELECT applied_at_ms FROM schema_migration_timestamps WHERE identifier = 'v57_key_stat_per_error_type'");
}

void forEachKeyErrorKindSums(Connection& db, const std::string& inputSourceId,
                             const std::function<void(const KeyErrorKindSums&)>& visit) {
    auto statement = db.prepare(
        "SELECT key_char, SUM(substitution_count), SUM(transposition_count), SUM(omission_count), "
        "SUM(insertion_count), SUM(anticipation_count), SUM(doubled_key_count) FROM key_stats_v2 "
        "WHERE input_source_id = ? GROUP BY key_char");
    statement.bindAll(inputSourceId);
    while (statement.step()) {
        KeyErrorKindSums row;
        row.keyChar = statement.column<std::optional<std::string>>(0);
        for (std::size_t i = 0; i < row.sums.size(); ++i)
            row.sums[i] = statement.column<std::optional<std::int64_t>>(static_cast<int>(i) + 1);
        visit(row);
    }
}

void forEachClassifiedWordErrors(Connection& db, const std::string& inputSourceId, std::int64_t fromMs,
                                 std::int64_t toMs, const std::function<void(const ClassifiedWordErrors&)>& visit) {
    auto statement = db.prepare(
        "SELECT error_types, error_keys, intended_keys FROM word_events WHERE input_source_id = ? "
        "AND timestamp BETWEEN ? AND ? AND error_types IS NOT NULL AND event_source = 'passive' "
        "AND classification_source = 'pipeline_v1' ORDER BY timestamp ASC");
    statement.bindAll(inputSourceId, fromMs, toMs);
    while (statement.step()) {
        visit({statement.column<std::optional<std::string>>(0), statement.column<std::optional<std::string>>(1),
               statement.column<std::optional<std::string>>(2)});
    }
}

std::optional<std::int64_t> firstWordTimeBefore(Connection& db, const std::string& inputSourceId,
                                                std::int64_t beforeMs) {
    return db
        .fetchOne<std::optional<std::int64_t>>(
            "SELECT MIN(timestamp) FROM word_events WHERE input_source_id = ? AND timestamp < ?", inputSourceId,
            beforeMs)
        .value_or(std::nullopt);
}

void forEachStoredPageTotal(Connection& db, const std::string& inputSourceId, std::int64_t cutoff,
                            const std::function<void(const PageTotal&)>& visit) {
    auto statement = db.prepare(
        "SELECT p.page, t.key_char, t.error_type, t.count FROM key_error_type_pages p\n"
        "LEFT JOIN key_error_type_page_totals t ON t.input_source_id = p.input_source_id AND t.page = p.page\n"
        "WHERE p.input_source_id = ? AND p.cutoff = ? AND p.stored = 1 ORDER BY p.page");
    statement.bindAll(inputSourceId, cutoff);
    while (statement.step()) {
        PageTotal total;
        total.page = statement.column<std::int64_t>(0);
        if (!statement.isNull(1)) total.keyChar = statement.columnTextView(1);
        total.errorType = statement.columnTextView(2);
        total.count = statement.column<std::int64_t>(3);
        visit(total);
    }
}

std::optional<std::int64_t> pageRevision(Connection& db, const std::string& inputSourceId, std::int64_t page,
                                         std::int64_t cutoff) {
    return db.fetchOne<std::int64_t>(
        "SELECT revision FROM key_error_type_pages WHERE input_source_id = ? AND page = ? AND cutoff = ?",
        inputSourceId, page, cutoff);
}

void insertPendingPage(Connection& db, const std::string& inputSourceId, std::int64_t page, std::int64_t cutoff) {
    db.run(
        "INSERT INTO key_error_type_pages (input_source_id, page, cutoff, revision, stored)\n"
        "VALUES (?, ?, ?, 0, 0) ON CONFLICT (input_source_id, page) DO UPDATE SET\n"
        "cutoff = excluded.cutoff, revision = revision + 1, stored = 0 WHERE cutoff <> excluded.cutoff",
        inputSourceId, page, cutoff);
}

void clearPageTotals(Connection& db, const std::string& inputSourceId, std::int64_t page) {
    db.run("DELETE FROM key_error_type_page_totals WHERE input_source_id = ? AND page = ?", inputSourceId, page);
}

void insertPageTotal(Connection& db, const std::string& inputSourceId, std::int64_t page, const std::string& keyChar,
                     ErrorType errorType, std::int64_t count) {
    db.run(
        "INSERT INTO key_error_type_page_totals (input_source_id, page, key_char, error_type, "
        "count)\nVALUES (?, ?, ?, ?, ?)",
        inputSourceId, page, keyChar, rawValueOf(errorType), count);
}

void markPageStored(Connection& db, const std::string& inputSourceId, std::int64_t page) {
    db.run("UPDATE key_error_type_pages SET stored = 1 WHERE input_source_id = ? AND page = ?", inputSourceId, page);
}

}  // namespace tarnwick::key_diagnosis_engine_queries
