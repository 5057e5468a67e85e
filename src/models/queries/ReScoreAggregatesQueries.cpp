#include "models/queries/ReScoreAggregatesQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::re_score_aggregates_queries {

namespace {

// The words of a partition's source: its own by the source and time index;
// for '' those stored without one or with an empty one.
std::string partitionSourceCondition(bool withSource) {
    return withSource ? "we.input_source_id = ?" : "(we.input_source_id IS NULL OR we.input_source_id = '')";
}

// The day's pipeline companions come in the same walk as its words, only to be counted.
std::string partitionWordsSql(bool withSource) {
    const std::string passive = query_conventions::passiveWordEventPredicate("we");
    return "SELECT we.was_corrected, COALESCE(we.was_misspelled, 0) AS was_misspelled, we.error_types,\n"
           "       kr.keystroke_sequence, " +
           passive +
           " AS passive\n"
           "FROM word_events we\n"
           "LEFT JOIN keystroke_replay kr ON kr.word_event_id = we.id\n"
           "WHERE " +
           query_conventions::localDayMatch("we.timestamp") + "\n  AND " + partitionSourceCondition(withSource) +
           "\n  AND (" + passive + " OR we.event_source = 'pipeline_v1_legacy')\nORDER BY we.timestamp ASC, we.id ASC";
}

std::string misspelledWordsSql(bool withSource) {
    return "SELECT COUNT(*) FROM word_events we\nWHERE " + query_conventions::localDayMatch("we.timestamp") +
           "\n  AND " + partitionSourceCondition(withSource) + "\n  AND " +
           query_conventions::passiveWordEventPredicate("we") + "\n  AND COALESCE(we.was_misspelled, 0) != 0";
}

// Binds the day key to the local-day match's three parameters, then a source other than ''.
void bindDayAndSource(Statement& statement, const std::string& date, const std::string& inputSourceId) {
    if (inputSourceId.empty())
        statement.bindAll(date, date, date);
    else
        statement.bindAll(date, date, date, inputSourceId);
}

}  // namespace

// ---------------------------------------------------------------------------
// Bursts

std::optional<double> weightedBurstWpm(Connection& db, const std::string& date, const std::string& inputSourceId) {
    return db
        .fetchOne<std::optional<double>>(
            "SELECT SUM(wpm * char_count) / NULLIF(SUM(char_count), 0) FROM typing_bursts\n"
            "WHERE date = ? AND COALESCE(input_source_id, '') = ?",
            date, inputSourceId)
        .value_or(std::nullopt);
}

void visitWeightedBurstWpmBySource(Connection& db, const std::string& date,
                                   const std::function<void(const SourceWpm&)>& visit) {
    auto rows = db.cached(
        "SELECT COALESCE(input_source_id, '') AS input_source_id,\n"
        "       SUM(wpm * char_count) / NULLIF(SUM(char_count), 0) AS weighted_wpm\n"
        "FROM typing_bursts\n"
        "WHERE date = ?\n"
        "GROUP BY COALESCE(input_source_id, '')");
    rows->bindAll(date);
    while (rows->step()) {
        if (const auto wpm = rows->column<std::optional<double>>(1)) visit({rows->columnTextView(0), *wpm});
    }
}

// ---------------------------------------------------------------------------
// Words

void visitPassiveWordsOfDay(Connection& db, const std::string& date, const std::function<void(const DayWord&)>& visit) {
    static const std::string sql =
        "SELECT we.timestamp,\n"
        "       we.input_source_id,\n"
        "       we.was_corrected,\n"
        "       COALESCE(we.was_misspelled, 0) AS was_misspelled,\n"
        "       kr.keystroke_sequence,\n"
        "       we.error_types,\n"
        "       COALESCE(we.typing_domain, '') = 'terminal' AS in_terminal\n"
        "FROM word_events we\n"
        "LEFT JOIN keystroke_replay kr ON kr.word_event_id = we.id\n"
        "WHERE " +
        query_conventions::localDayMatch("we.timestamp") + "\n  AND " +
        query_conventions::passiveWordEventPredicate("we") + "\nORDER BY we.timestamp ASC, we.id ASC";
    auto words = db.cached(sql);
    words->bindAll(date, date, date);
    while (words->step()) {
        visit({query_conventions::optionalTextView(*words, 1), words->column<std::optional<std::int64_t>>(2).value_or(0) != 0,
               words->column<std::int64_t>(3) != 0, query_conventions::optionalTextView(*words, 4), query_conventions::optionalTextView(*words, 5),
               words->column<std::int64_t>(6) != 0});
    }
}

void visitPartitionWordsOfDay(Connection& db, const std::string& date, const std::string& inputSourceId,
                              const std::function<void(const PartitionWord&)>& visit) {
    static const std::string bySource = partitionWordsSql(true), withoutSource = partitionWordsSql(false);
    auto rows = db.cached(inputSourceId.empty() ? withoutSource : bySource);
    bindDayAndSource(*rows, date, inputSourceId);
    while (rows->step()) {
        visit({rows->columnInt64(4) != 0, rows->column<std::optional<std::int64_t>>(0).value_or(0) != 0,
               rows->column<std::int64_t>(1) != 0, query_conventions::optionalTextView(*rows, 2), query_conventions::optionalTextView(*rows, 3)});
    }
}

std::int64_t misspelledPassiveWordsOfDay(Connection& db, const std::string& date, const std::string& inputSourceId) {
    static const std::string bySource = misspelledWordsSql(true), withoutSource = misspelledWordsSql(false);
    auto count = db.cached(inputSourceId.empty() ? withoutSource : bySource);
    bindDayAndSource(*count, date, inputSourceId);
    count->step();
    return count->columnInt64(0);
}

// ---------------------------------------------------------------------------
// Stored daily rows

std::optional<KeystrokeTotals> storedKeystrokeTotals(Connection& db, const std::string& date,
                                                     const std::string& inputSourceId) {
    auto row = db.cached(
        "SELECT COALESCE(total_keystrokes, 0), COALESCE(correction_keystrokes, 0),\n"
        "       COALESCE(backspace_count, 0)\n"
        "FROM daily_stats WHERE date = ? AND COALESCE(input_source_id, '') = ?");
    row->bindAll(date, inputSourceId);
    if (!row->step()) return std::nullopt;
    return KeystrokeTotals{row->column<std::int64_t>(0), row->column<std::int64_t>(1), row->column<std::int64_t>(2)};
}

void visitStoredKeystrokeTotals(Connection& db, const std::string& date,
                                const std::function<void(const SourceKeystrokeTotals&)>& visit) {
    auto rows = db.cached(
        "SELECT COALESCE(input_source_id, ''), COALESCE(total_keystrokes, 0),\n"
        "       COALESCE(correction_keystrokes, 0), COALESCE(backspace_count, 0)\n"
        "FROM daily_stats WHERE date = ?");
    rows->bindAll(date);
    while (rows->step()) {
        visit({rows->columnTextView(0),
               {rows->column<std::int64_t>(1), rows->column<std::int64_t>(2), rows->column<std::int64_t>(3)}});
    }
}

bool dayHasKeyStats(Connection& db, const std::string& date) {
    return db.fetchOne<std::int64_t>("SELECT EXISTS(SELECT 1 FROM key_stats_daily WHERE date = ?)", date).value_or(0) ==
           1;
}

bool dailyStatsRowExists(Connection& db, const std::string& date, const std::string& inputSourceId) {
    return db.fetchOne<std::int64_t>(
                 "SELECT EXISTS(SELECT 1 FROM daily_stats\n"
                 "WHERE date = ? AND COALESCE(input_source_id, '') = ?)",
                 date, inputSourceId)
               .value_or(0) == 1;
}

// ---------------------------------------------------------------------------
// Writes

void deleteDailyStatsOfDay(Connection& db, const std::string& date) {
    db.run("DELETE FROM daily_stats WHERE date = ?", date);
}

void deleteKeyRowsOfDay(Connection& db, const std::string& date) {
    db.run("DELETE FROM key_stats_daily WHERE date = ?", date);
    db.run("DELETE FROM letter_transitions_daily WHERE date = ?", date);
}

void deleteDailyStatsRow(Connection& db, const std::string& date, const std::string& inputSourceId) {
    db.run("DELETE FROM daily_stats WHERE date = ? AND COALESCE(input_source_id, '') = ?", date, inputSourceId);
}

void insertDailyStats(Connection& db, const DailyStatsRow& row) {
    db.run(
        "INSERT INTO daily_stats (\n"
        "    date, input_source_id, total_words, correct_words, accuracy_pct,\n"
        "    avg_wpm, consistency_score, longest_streak, total_corrections, current_streak,\n"
        "    total_keystrokes, correction_keystrokes, backspace_count, misspelled_words,\n"
        "    substitution_count, transposition_count, omission_count, insertion_count,\n"
        "    anticipation_count, doubled_key_count\n"
        ") VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        row.date, row.inputSourceId, row.totalWords, row.correctWords, row.accuracyPct, row.avgWpm, row.longestStreak,
        row.totalCorrections, row.currentStreak, row.totalKeystrokes, row.correctionKeystrokes, row.backspaceCount,
        row.misspelledWords, row.substitutionCount, row.transpositionCount, row.omissionCount, row.insertionCount,
        row.anticipationCount, row.doubledKeyCount);
}

void updateDailyStatsKeepingWpm(Connection& db, const DailyStatsRow& row) {
    db.run(
        "UPDATE daily_stats SET total_words = ?, correct_words = ?, accuracy_pct = ?, longest_streak = ?,\n"
        "  total_corrections = ?, current_streak = ?, total_keystrokes = ?, correction_keystrokes = ?,\n"
        "  backspace_count = ?, misspelled_words = ?, substitution_count = ?, transposition_count = ?,\n"
        "  omission_count = ?, insertion_count = ?, anticipation_count = ?, doubled_key_count = ?\n"
        "WHERE date = ? AND COALESCE(input_source_id, '') = ?",
        row.totalWords, row.correctWords, row.accuracyPct, row.longestStreak, row.totalCorrections, row.currentStreak,
        row.totalKeystrokes, row.correctionKeystrokes, row.backspaceCount, row.misspelledWords, row.substitutionCount,
        row.transpositionCount, row.omissionCount, row.insertionCount, row.anticipationCount, row.doubledKeyCount,
        row.date, row.inputSourceId);
}

void addLetterTransition(Connection& db, const LetterTransitionRow& row) {
    db.run(
        "INSERT INTO letter_transitions_daily (\n"
        "    date, from_char, to_char, input_source_id,\n"
        "    error_count, total_count, sum_flight_ms, sum_squared_flight_ms, flight_count\n"
        ")\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT (date, from_char, to_char, input_source_id) DO UPDATE SET\n"
        "    error_count = error_count + excluded.error_count,\n"
        "    total_count = total_count + excluded.total_count,\n"
        "    sum_flight_ms = sum_flight_ms + excluded.sum_flight_ms,\n"
        "    sum_squared_flight_ms = sum_squared_flight_ms + excluded.sum_squared_flight_ms,\n"
        "    flight_count = flight_count + excluded.flight_count",
        row.date, row.fromChar, row.toChar, row.inputSourceId, row.errorCount, row.totalCount, row.sumFlightMs,
        row.sumSquaredFlightMs, row.flightCount);
}

// ---------------------------------------------------------------------------
// Streaks

std::optional<StreakDay> lastDayWithWordsBefore(Connection& db, const std::string& inputSourceId,
                                                const std::string& before) {
    auto row = db.cached(
        "SELECT date, COALESCE(current_streak, 0) FROM daily_stats\n"
        "WHERE COALESCE(input_source_id, '') = ? AND date < ? AND total_words > 0\n"
        "ORDER BY date DESC LIMIT 1");
    row->bindAll(inputSourceId, before);
    if (!row->step()) return std::nullopt;
    auto date = row->column<std::optional<std::string>>(0);
    if (!date) return std::nullopt;
    return StreakDay{std::move(*date), row->column<std::int64_t>(1)};
}

std::int64_t longestStreakBefore(Connection& db, const std::string& inputSourceId, const std::string& before) {
    return db
        .fetchOne<std::optional<std::int64_t>>(
            "SELECT COALESCE(MAX(longest_streak), 0) FROM daily_stats\n"
            "WHERE COALESCE(input_source_id, '') = ? AND date < ?",
            inputSourceId, before)
        .value_or(std::nullopt)
        .value_or(0);
}

}  // namespace tarnwick::re_score_aggregates_queries
