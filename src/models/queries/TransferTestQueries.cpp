#include "models/queries/TransferTestQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::transfer_test_queries {

namespace {

// A text column without a copy; NULL as ''.
std::string_view textOrEmpty(const Statement& row, int column) {
    return row.isNull(column) ? std::string_view() : row.columnTextView(column);
}

// A flight sum; NULL as 0.
double flightSum(const Statement& row, int column) {
    return row.isNull(column) ? 0.0 : query_conventions::lenientDouble(row, column);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tests

std::optional<std::string> testStatus(Connection& db, std::int64_t testId) {
    return db.fetchOne<std::string>("SELECT status FROM transfer_tests WHERE id = ?", testId);
}

std::vector<word_event_insert_queries::ScheduledWordTransferTest> scheduledTests(Connection& db) {
    std::vector<word_event_insert_queries::ScheduledWordTransferTest> tests;
    auto statement = db.prepare(
        "SELECT id, target, target_type, scheduled_at_ms, window_ms, drill_session_id, pre_mastery, "
        "in_drill_mastery, pre_observation_count, status FROM transfer_tests WHERE status = 'scheduled'");
    while (statement.step()) {
        word_event_insert_queries::ScheduledWordTransferTest test;
        test.id = statement.column<std::int64_t>(0);
        test.target = statement.column<std::string>(1);
        test.targetType = statement.column<std::string>(2);
        test.scheduledAtMs = statement.column<std::optional<std::int64_t>>(3).value_or(0);
        test.windowMs = statement.column<std::optional<std::int64_t>>(4).value_or(0);
        test.drillSessionId = statement.column<std::optional<std::string>>(5);
        test.preMastery = query_conventions::lenientOptionalDouble(statement, 6);
        test.inDrillMastery = query_conventions::lenientOptionalDouble(statement, 7);
        test.preObservationCount = statement.column<std::optional<std::int64_t>>(8).value_or(0);
        test.status = statement.column<std::string>(9);
        tests.push_back(std::move(test));
    }
    return tests;
}

void setResolution(Connection& db, std::int64_t testId, const std::string& status, std::int64_t resolvedAtMs,
                   double postMastery, std::int64_t postObservationCount) {
    db.run(
        "UPDATE transfer_tests SET status = ?, resolved_at_ms = ?, post_mastery = ?, post_observation_count = ? "
        "WHERE id = ?",
        status, resolvedAtMs, postMastery, postObservationCount, testId);
}

void setResolutionKeepingObservations(Connection& db, std::int64_t testId, const std::string& status,
                                      std::int64_t resolvedAtMs, double postMastery,
                                      std::optional<std::int64_t> postObservationCount) {
    db.run(
        "UPDATE transfer_tests SET status = ?, resolved_at_ms = ?, post_mastery = ?, "
        "post_observation_count = COALESCE(?, pre_observation_count) WHERE id = ?",
        status, resolvedAtMs, postMastery, postObservationCount, testId);
}

std::vector<ExpiredTest> expiredTestsWithoutPostMastery(Connection& db) {
    std::vector<ExpiredTest> tests;
    auto statement = db.prepare(
        "SELECT id, target, target_type, scheduled_at_ms, window_ms, pre_mastery, in_drill_mastery, "
        "pre_observation_count, status FROM transfer_tests WHERE status = 'expired' AND post_mastery IS NULL");
    while (statement.step()) {
        tests.push_back({statement.column<std::int64_t>(0), statement.column<std::string>(1),
                         statement.column<std::string>(2), statement.column<std::optional<std::int64_t>>(3),
                         statement.column<std::optional<std::int64_t>>(4), query_conventions::lenientOptionalDouble(statement, 5),
                         query_conventions::lenientOptionalDouble(statement, 6), statement.column<std::optional<std::int64_t>>(7)});
    }
    return tests;
}

// ---------------------------------------------------------------------------
// Word mastery

void clearWordGraduation(Connection& db, const std::string& word) {
    db.run("UPDATE user_word_mastery SET graduated_at_ms = NULL WHERE word = ?", word);
}

std::optional<std::int64_t> wordSpacingIntervalIndex(Connection& db, const std::string& word) {
    return db
        .fetchOne<std::optional<std::int64_t>>("SELECT spacing_interval_index FROM user_word_mastery WHERE word = ?",
                                               word)
        .value_or(std::nullopt);
}

void updateWordSpacing(Connection& db, const std::string& word, std::int64_t intervalIndex, std::int64_t nextDueMs,
                       double transferGap, const std::string& verdict) {
    db.run(
        "UPDATE user_word_mastery SET spacing_interval_index = ?, next_spacing_due_ms = ?, transfer_gap_value = ?, "
        "graduated_at_ms = CASE WHEN ? = 'resolved_fail' THEN NULL ELSE graduated_at_ms END, "
        "drill_attempt_count = CASE WHEN ? = 'resolved_fail' THEN drill_attempt_count + 1 "
        "WHEN ? = 'resolved_pass' THEN 0 ELSE drill_attempt_count END WHERE word = ?",
        intervalIndex, nextDueMs, transferGap, verdict, verdict, verdict, word);
}

std::vector<DailyMasteryRow> wordMasteryDays(Connection& db, const std::string& word, const std::string& firstDay,
                                             const std::string& lastDay) {
    std::vector<DailyMasteryRow> rows;
    auto statement = db.prepare(
        "SELECT date, word, sum_duration_ms, sum_char_count, correct_count, total_count "
        "FROM user_word_mastery_daily WHERE word = ? AND date >= ? AND date <= ? ORDER BY date ASC");
    statement.bindAll(word, firstDay, lastDay);
    while (statement.step()) {
        rows.push_back({statement.column<std::string>(0), statement.column<std::string>(1),
                        query_conventions::lenientOptionalDouble(statement, 2), statement.column<std::optional<std::int64_t>>(3),
                        statement.column<std::optional<std::int64_t>>(4),
                        statement.column<std::optional<std::int64_t>>(5)});
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Foci

std::optional<BottleneckFocus> activeFocusNamingTest(Connection& db, std::int64_t testId) {
    return fetchRecord<BottleneckFocus>(
        db, "SELECT * FROM bottleneck_focus WHERE status = 'active' AND transfer_test_id = ? ORDER BY id DESC LIMIT 1",
        testId);
}

std::vector<BottleneckFocus> activeFociOfType(Connection& db, std::string_view targetType) {
    return fetchRecords<BottleneckFocus>(
        db, "SELECT * FROM bottleneck_focus WHERE status = 'active' AND target_type = ? ORDER BY id DESC", targetType);
}

void resolveFocus(Connection& db, std::int64_t focusId, std::int64_t testId, std::int64_t nowMs) {
    db.run("UPDATE bottleneck_focus SET status = ?, resolved_at_ms = ?, transfer_test_id = ? WHERE id = ?",
           std::string("resolved"), nowMs, testId, focusId);
}

void graduatePathology(Connection& db, const std::string& inputSourceId, std::string_view pathologyClass,
                       std::int64_t nowMs, std::optional<double> errorRate) {
    db.run(
        "UPDATE pathology_mastery SET graduated_at_ms = COALESCE(graduated_at_ms, ?), "
        "error_rate_at_graduation_ms = COALESCE(error_rate_at_graduation_ms, ?) "
        "WHERE input_source_id = ? AND pathology_class = ? AND severity_flags = 0",
        nowMs, errorRate, inputSourceId, pathologyClass);
}

// ---------------------------------------------------------------------------
// Flights

std::vector<KeyStat> allKeyStats(Connection& db) { return fetchRecords<KeyStat>(db, "SELECT * FROM key_stats_v2"); }

void visitTransitionFlightSums(Connection& db, const std::string& inputSourceId,
                               const std::function<void(const TransitionFlightSums&)>& visit) {
    auto statement = db.prepare(
        "SELECT from_char, to_char, sum_flight_ms, flight_count FROM letter_transitions "
        "WHERE input_source_id = ? AND total_count > 0 AND flight_count > 0");
    statement.bindAll(inputSourceId);
    while (statement.step()) {
        visit({textOrEmpty(statement, 0), textOrEmpty(statement, 1), flightSum(statement, 2),
               statement.column<std::optional<std::int64_t>>(3)});
    }
}

void visitKeyFlightSums(Connection& db, const std::string& inputSourceId,
                        const std::function<void(const KeyFlightSums&)>& visit) {
    auto statement = db.prepare(
        "SELECT key_char, sum_flight_ms, flight_count FROM key_stats_v2 "
        "WHERE input_source_id = ? AND total_presses > 0 AND flight_count > 0");
    statement.bindAll(inputSourceId);
    while (statement.step()) {
        visit({textOrEmpty(statement, 0), flightSum(statement, 1), statement.column<std::optional<std::int64_t>>(2)});
    }
}

}  // namespace tarnwick::transfer_test_queries
