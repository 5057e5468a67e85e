#include "models/queries/ReScoreCanonicalQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::re_score_canonical_queries {

std::optional<std::string> dedupeRepairStatus(Connection& db) {
    if (!db.tableExists("data_repairs")) return std::nullopt;
    return db
        .fetchOne<std::optional<std::string>>(
            "SELECT status FROM data_repairs WHERE repair_kind = 'pipeline_v1_dedupe'\n"
            "  AND repair_version = (SELECT MAX(repair_version) FROM data_repairs\n"
            "                        WHERE repair_kind = 'pipeline_v1_dedupe')\n"
            "ORDER BY id DESC LIMIT 1")
        .value_or(std::nullopt);
}

std::optional<std::string> firstWordEventSource(Connection& db) {
    // '' sorts before every other text.
    return db
        .fetchOne<std::optional<std::string>>(
            "SELECT input_source_id FROM word_events WHERE input_source_id >= ''\n"
            "ORDER BY input_source_id LIMIT 1")
        .value_or(std::nullopt);
}

std::optional<std::string> wordEventSourceAfter(Connection& db, const std::string& source) {
    auto next = db.cached(
        "SELECT input_source_id FROM word_events WHERE input_source_id > ?\n"
        "ORDER BY input_source_id LIMIT 1");
    next->bindAll(source);
    return next->step() ? next->column<std::optional<std::string>>(0) : std::nullopt;
}

std::vector<std::string> passiveWordDaysOfSource(Connection& db, const std::string& inputSourceId,
                                                 std::optional<std::int64_t> fromMs) {
    static const std::string condition = "input_source_id = ? AND " + query_conventions::passiveWordEventPredicate();
    return query_conventions::fetchLocalDaysOfWordEvents(db, condition, {inputSourceId}, fromMs);
}

std::vector<std::string> passiveWordDaysWithoutSource(Connection& db, std::optional<std::int64_t> fromMs) {
    static const std::string condition =
        "input_source_id IS NULL AND " + query_conventions::passiveWordEventPredicate();
    return query_conventions::fetchLocalDaysOfWordEvents(db, condition, {}, fromMs);
}

std::optional<std::int64_t> twoDaysBeforeDayMs(Connection& db, const std::string& day) {
    return db.fetchOne<std::optional<std::int64_t>>("SELECT (CAST(strftime('%s', ?) AS INTEGER) - 172800) * 1000", day)
        .value_or(std::nullopt);
}

void visitDailyStatsDaysFrom(Connection& db, const std::string& inputSourceId, const std::string& earliest,
                             const std::function<void(std::string_view day)>& visit) {
    auto days = db.cached("SELECT date FROM daily_stats WHERE COALESCE(input_source_id, '') = ? AND date >= ?");
    days->bindAll(inputSourceId, earliest);
    while (days->step()) {
        if (!days->isNull(0)) visit(days->columnTextView(0));
    }
}

std::optional<double> storedAverageWpm(Connection& db, const std::string& date, const std::string& inputSourceId) {
    return db
        .fetchOne<std::optional<double>>(
            "SELECT avg_wpm FROM daily_stats WHERE date = ? AND COALESCE(input_source_id, '') = ?", date, inputSourceId)
        .value_or(std::nullopt);
}

void upsertAudit(Connection& db, const AuditRow& row) {
    db.run(
        "INSERT INTO daily_stats_rescore_audit (repair_version, date, input_source_id, pre_avg_wpm, post_avg_wpm,\n"
        "  delta_abs, delta_pct, total_words, companion_row_count, review_status, created_ms)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT (repair_version, date, input_source_id) DO UPDATE SET pre_avg_wpm = excluded.pre_avg_wpm,\n"
        "  post_avg_wpm = excluded.post_avg_wpm, delta_abs = excluded.delta_abs, delta_pct = excluded.delta_pct,\n"
        "  total_words = excluded.total_words, companion_row_count = excluded.companion_row_count,\n"
        "  review_status = excluded.review_status, created_ms = excluded.created_ms",
        row.repairVersion, row.date, row.inputSourceId, row.preAvgWpm, row.postAvgWpm, row.deltaAbs, row.deltaPct,
        row.totalWords, row.companionRowCount, row.reviewStatus, row.createdMs);
}

}  // namespace tarnwick::re_score_canonical_queries
