#include "models/queries/LearnerQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/RecordMapping.hpp"

namespace tarnwick::learner_queries {

namespace {

constexpr const char* kLocalDateSince = "date >= date(? / 1000, 'unixepoch', 'localtime')";

WindowSums sumsAt(const Statement& row, int occurrences) {
    return {row.column<std::optional<std::int64_t>>(occurrences),
            row.column<std::optional<std::int64_t>>(occurrences + 1)};
}

}  // namespace

std::string masteredTransitionsSql() {
    return "SELECT * FROM letter_transitions\n"
           "WHERE input_source_id = ? AND total_count >= ? AND last_mastery_compute IS NOT NULL";
}

std::vector<LetterTransition> masteredTransitions(Connection& db, const std::string& inputSourceId,
                                                  std::int64_t minTotalCount) {
    return fetchRecords<LetterTransition>(db, masteredTransitionsSql(), inputSourceId, minTotalCount);
}

WindowSums keyWindowSums(Connection& db, const std::string& inputSourceId, const std::string& key,
                         std::int64_t sinceMs) {
    auto statement = db.cached(std::string("SELECT SUM(total_presses) AS occurrences_14d,\n"
                                           "       SUM(total_presses - correct_presses) AS errors_14d\n"
                                           "FROM key_stats_daily\n"
                                           "WHERE input_source_id = ? AND LOWER(key_char) = LOWER(?) AND ") +
                               kLocalDateSince);
    statement->bindAll(inputSourceId, key, sinceMs);
    if (!statement->step()) return {};
    return sumsAt(*statement, 0);
}

void visitKeyWindowSums(Connection& db, const std::string& inputSourceId, std::int64_t sinceMs,
                        const std::function<void(const KeyWindowRow&)>& visit) {
    auto statement = db.cached(std::string("SELECT key_char, SUM(total_presses), SUM(total_presses - correct_presses)\n"
                                           "FROM key_stats_daily\nWHERE input_source_id = ? AND ") +
                               kLocalDateSince + "\nGROUP BY key_char");
    statement->bindAll(inputSourceId, sinceMs);
    while (statement->step()) {
        std::optional<std::string_view> keyChar;
        if (!statement->isNull(0)) keyChar = statement->columnTextView(0);
        visit({keyChar, sumsAt(*statement, 1)});
    }
}

std::string transitionWindowSumsSql() {
    return std::string("SELECT from_char, to_char, SUM(total_count), SUM(error_count)\n"
                       "FROM letter_transitions_daily\nWHERE input_source_id = ? AND ") +
           kLocalDateSince + "\nGROUP BY from_char, to_char";
}

void visitTransitionWindowSums(Connection& db, const std::string& inputSourceId, std::int64_t sinceMs,
                               const std::function<void(const TransitionWindowRow&)>& visit) {
    auto statement = db.cached(transitionWindowSumsSql());
    statement->bindAll(inputSourceId, sinceMs);
    while (statement->step()) {
        visit({statement->columnTextView(0), statement->columnTextView(1), sumsAt(*statement, 2)});
    }
}

WindowSums transitionWindowSums(Connection& db, const std::string& inputSourceId, const std::string& fromChar,
                                const std::string& toChar, std::int64_t sinceMs) {
    auto statement = db.cached(std::string("SELECT SUM(total_count), SUM(error_count)\n"
                                           "FROM letter_transitions_daily\n"
                                           "WHERE input_source_id = ? AND from_char = ? AND to_char = ? AND ") +
                               kLocalDateSince);
    statement->bindAll(inputSourceId, fromChar, toChar, sinceMs);
    if (!statement->step()) return {};
    return sumsAt(*statement, 0);
}

std::string trigramWindowWordsPredicate() {
    return "input_source_id = ?1 AND " + query_conventions::passiveWordEventPredicate() +
           " AND app_bundle_id IS NOT NULL AND app_bundle_id != ''";
}

void visitTrigramWindowWords(Connection& db, const std::string& inputSourceId, std::int64_t sinceMs,
                             std::int64_t fromMs, std::int64_t untilMs,
                             const std::function<void(const TrigramWindowWord&)>& visit) {
    // One lower bound for the index to seek by: the part's, or the day test's slack before the window.
    static const std::string sql = "SELECT final_word, error_positions FROM word_events\nWHERE " +
                                   trigramWindowWordsPredicate() + " AND timestamp >= ?4 AND timestamp < ?5 AND " +
                                   query_conventions::localDayOnOrAfterTest("timestamp", 2) +
                                   " AND LENGTH(final_word) >= 3";
    auto statement = db.cached(sql);
    statement->bindAll(inputSourceId, sinceMs, query_conventions::localDayOnOrAfterBound(sinceMs),
                       query_conventions::localDayOnOrAfterFrom(sinceMs, fromMs), untilMs);
    while (statement->step()) {
        std::optional<std::string_view> positions;
        if (statement->columnType(1) != Statement::ValueType::null) positions = statement->columnTextView(1);
        visit({statement->columnTextView(0), positions});
    }
}

std::string databaseIdentity(Connection& db) {
    auto statement = db.prepare("PRAGMA database_list");
    std::string identity;
    bool first = true;
    while (statement.step()) {
        const auto file = statement.column<std::optional<std::string>>(2);
        if (!file) continue;
        if (!first) identity += "|";
        first = false;
        identity += *file;
    }
    return identity;
}

void scheduleTransferTest(Connection& db, const ScheduledTransferTest& test) {
    db.run("INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, drill_session_id, "
           "window_rationale, pre_mastery, in_drill_mastery, pre_observation_count, status) "
           "VALUES (:target, :type, :scheduled, :window, :drillId, :rationale, :pre, :inDrill, :preObs, 'scheduled') "
           "ON CONFLICT (target, target_type) WHERE status = 'scheduled' DO UPDATE SET "
           "scheduled_at_ms = excluded.scheduled_at_ms, window_ms = excluded.window_ms, "
           "drill_session_id = excluded.drill_session_id, window_rationale = excluded.window_rationale, "
           "pre_mastery = excluded.pre_mastery, in_drill_mastery = excluded.in_drill_mastery, "
           "pre_observation_count = excluded.pre_observation_count",
           test.target, test.targetType, test.scheduledAtMs, test.windowMs, test.drillSessionId, test.windowRationale,
           test.preMastery, test.inDrillMastery, test.preObservationCount);
}

}  // namespace tarnwick::learner_queries
