#include "models/queries/UserTypingModelQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/queries/LearnerQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/RecordMapping.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::user_typing_model_queries {

namespace {

const std::string& wordMasteryColumns() {
    static const std::string columns =
        "uwm.word, uwm.total_observations, uwm.total_correct, uwm.passive_observation_count,\n"
        "       uwm.sum_duration_ms, uwm.sum_char_count, uwm.ema_char_flight_ms, uwm.mastery_score,\n"
        "       uwm.recent_mastery, uwm.frequency_weight_norm, uwm.transfer_gap_value,\n"
        "       uwm.spacing_interval_index, uwm.next_spacing_due_ms, uwm.first_observed_ms,\n"
        "       uwm.last_observation_ms, uwm.last_mastery_compute_ms, uwm.graduated_at_ms,\n"
        "       uwm.drill_attempt_count,\n"
        "       COALESCE(wwe.occurrences_14d, 0) AS occurrences_14d, COALESCE(wwe.errors_14d, 0) AS errors_14d\n";
    return columns;
}

std::string passiveAppPredicate(std::string_view alias = {}) {
    const std::string p = alias.empty() ? std::string() : std::string(alias) + ".";
    return query_conventions::passiveWordEventPredicate(alias) + " AND " + p + "app_bundle_id IS NOT NULL AND " + p +
           "app_bundle_id != ''";
}

// Takes the window's start twice, as parameters `first` and the next.
std::string localDayAtOrAfter(int first) { return query_conventions::localDayOnOrAfterTime("timestamp", first); }
// The same test where the query's own lower bound, ?4, is at most the slack
// before the time (`localDayOnOrAfterFrom`).
std::string localDayTest(int first) { return query_conventions::localDayOnOrAfterTest("timestamp", first); }

// That the event's word (under `prefix`, an alias and a dot or nothing) folds
// to the fold of `word`, within the 25 characters the index on the folded word
// holds: the test that index answers, beside the exact one it narrows.
std::string foldedWordMatch(const std::string& prefix, const std::string& word) {
    return "LOWER(REPLACE(REPLACE(" + prefix + "final_word, '''', ''), '\u2019', '')) = REPLACE(REPLACE(" + word +
           ", '''', ''), '\u2019', '') AND LENGTH(" + prefix + "final_word) <= 25";
}

// The passive events of the mastery row `uwm`'s word, under `alias`. `folded`
// finds them through the index on the folded word, which holds only words of
// up to 25 characters; without, every event is compared.
std::string eventsOfWord(const std::string& alias, bool folded) {
    const std::string e = alias + ".";
    std::string sql = "SELECT 1 FROM word_events " + alias + " WHERE LOWER(" + e + "final_word) = uwm.word AND " +
                      passiveAppPredicate(alias);
    if (folded) {
        sql += " AND " + foldedWordMatch(e, "uwm.word");
    }
    return sql;
}

// Whether the word of `uwm` has a passive event (on the source, the parameter,
// or none, when `onSource`; the parameter is taken once). On the folded word,
// the source and the missing source are two lookups of the index on source and
// word: as one test, each event of a word typed on other layouts only would
// be read (seconds for a second layout at five years, minutes for a new one).
std::string wordHasEvents(bool onSource) {
    if (!onSource) {
        return "CASE WHEN LENGTH(uwm.word) <= 25 THEN EXISTS (" + eventsOfWord("awe", true) + ") ELSE EXISTS (" +
               eventsOfWord("awe", false) + ") END";
    }
    const std::string folded = eventsOfWord("swe", true);
    return "CASE WHEN LENGTH(uwm.word) <= 25 THEN EXISTS (" + folded + " AND swe.input_source_id = ?) OR EXISTS (" +
           folded + " AND swe.input_source_id IS NULL) ELSE EXISTS (" + eventsOfWord("swe", false) +
           " AND (swe.input_source_id = ? OR swe.input_source_id IS NULL)) END";
}

// The passive events of a source in the window from ?4 until before ?5,
// counted per lower-cased word on the overview's narrow copy of the words,
// which keeps the same tests as columns in a fraction of the pages.
std::string copiedWindowedWordCountsSql() {
    return "SELECT word_key AS word, COUNT(*) AS occurrences_14d, SUM(missed) AS errors_14d\n"
           "FROM overview_words\n"
           "WHERE input_source_id = ?1 AND passive = 1 AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
           "  AND timestamp >= ?4 AND timestamp < ?5 AND " + localDayTest(2) + "\nGROUP BY word_key";
}

// The same events themselves, with what the trigram counts take of them.
std::string windowedWordsSql() {
    return "SELECT LOWER(final_word), was_corrected = 1 OR was_misspelled = 1, LENGTH(final_word) >= 3,\n"
           "       final_word, error_positions\n"
           "FROM word_events\n"
           "WHERE " + learner_queries::trigramWindowWordsPredicate() +
           "\n  AND timestamp >= ?4 AND timestamp < ?5 AND " + localDayTest(2);
}

// The mastery rows of the words that are candidates on the source: typed on
// it, or on none. The source's test goes first and settles most words alone,
// on its index's newest event, most often a recent row; the test of every
// source, whose first event lies anywhere in the file, is left to the rest.
std::string wordOfSource() { return "(" + wordHasEvents(true) + "\n       OR NOT (" + wordHasEvents(false) + "))"; }

// Enough passive observations (the parameter) and a computed mastery.
constexpr std::string_view kMasteryComputed =
    "uwm.passive_observation_count >= ? AND uwm.last_mastery_compute_ms IS NOT NULL";

std::string priorityWordRowsWhere() {
    return "WHERE " + std::string(kMasteryComputed) + "\n  AND " + wordOfSource();
}

// The entity of one candidate word (the lower-cased `word`, ?4) with its
// window's counts, or none when it is no candidate. Its events are found
// through the index on source and folded word, which holds words of up to 25
// characters (`folded`), rather than among the window's every event.
const std::string& requestedWordEntitySql(bool folded) {
    const auto make = [](bool folded) {
        std::string events = "SELECT COUNT(*) AS occurrences_14d,\n"
                             "       SUM(CASE WHEN was_corrected = 1 OR was_misspelled = 1 THEN 1 ELSE 0 END) AS errors_14d\n"
                             "FROM word_events\n"
                             "WHERE input_source_id = ?1 AND " + passiveAppPredicate() + "\n  AND " + localDayAtOrAfter(2) +
                             "\n  AND LOWER(final_word) = ?4";
        if (folded) {
            events += "\n  AND " + foldedWordMatch("", "?4");
        }
        return "WITH windowed_word_events AS (\n" + events + ")\n"
               "SELECT " + wordMasteryColumns() +
               "FROM user_word_mastery uwm\nCROSS JOIN windowed_word_events wwe\n" + priorityWordRowsWhere() +
               "\n  AND uwm.word = ?4";
    };
    static const std::string shortWords = make(true), longWords = make(false);
    return folded ? shortWords : longWords;
}

constexpr std::string_view kDrillSessionColumns =
    "SELECT id, timestamp, drill_type, targets, duration_ms,\n       total_words, correct_words, accuracy_pct, wpm\n"
    "FROM drill_sessions\n";

std::vector<DrillSessionRow> drillSessionRows(Connection& db, std::string_view whereAndOrder, std::int64_t argument) {
    auto statement = db.cached(std::string(kDrillSessionColumns) + std::string(whereAndOrder));
    statement->bindAll(argument);
    std::vector<DrillSessionRow> rows;
    while (statement->step()) {
        DrillSessionRow row;
        row.id = statement->template column<std::int64_t>(0);
        row.timestamp = statement->template column<std::int64_t>(1);
        row.drillType = statement->template column<std::string>(2);
        row.targets = statement->template column<std::string>(3);
        row.durationMs = statement->template column<std::int64_t>(4);
        row.totalWords = statement->template column<std::int64_t>(5);
        row.correctWords = statement->template column<std::int64_t>(6);
        row.accuracyPct = statement->template column<double>(7);
        row.wpm = statement->template column<double>(8);
        rows.push_back(std::move(row));
    }
    return rows;
}

constexpr const char* kKindAndTarget = "WHERE insight_type = ? AND attribution_target = ?\n";

std::string pairCondition(std::size_t pairs) {
    std::string condition = "(from_char, to_char) IN (";
    for (std::size_t i = 0; i < pairs; ++i) condition += i == 0 ? "(?, ?)" : ",(?, ?)";
    return condition + ") AND input_source_id = ?";
}

void bindPairs(Statement& statement, const KeyPairs& pairs, int& index) {
    for (const auto& [from, to] : pairs) {
        statement.bind(++index, from);
        statement.bind(++index, to);
    }
}

}  // namespace

bool readCandidateWordRow(Connection& db, const std::string& inputSourceId, std::int64_t windowStartMs,
                          const std::string& word, std::int64_t minPassiveObservations,
                          const WordMasteryRowReader& read) {
    auto statement = db.cached(requestedWordEntitySql(text::scalars(word).size() <= 25));
    statement->bindAll(inputSourceId, windowStartMs, query_conventions::localDayOnOrAfterBound(windowStartMs), word,
                       minPassiveObservations, inputSourceId, inputSourceId);
    if (!statement->step()) return false;
    read(*statement);
    return true;
}

void readComputedWordRows(Connection& db, std::int64_t minPassiveObservations, const WordMasteryRowReader& read) {
    static const std::string sql = "SELECT " + wordMasteryColumns() +
                                   "FROM user_word_mastery uwm\n"
                                   // a row of no counts stands in for the window
                                   "LEFT JOIN (SELECT NULL AS occurrences_14d, NULL AS errors_14d) wwe\n"
                                   "WHERE " + std::string(kMasteryComputed);
    auto statement = db.cached(sql);
    statement->bindAll(minPassiveObservations);
    while (statement->step()) read(*statement);
}

bool isWordOfSource(Connection& db, const std::string& inputSourceId, const std::string& word) {
    static const std::string sql = "SELECT 1 FROM user_word_mastery uwm WHERE uwm.word = ? AND " + wordOfSource();
    auto statement = db.cached(sql);
    statement->bindAll(word, inputSourceId, inputSourceId);
    return statement->step();
}

void visitCopiedWindowWordCounts(Connection& db, const std::string& inputSourceId, std::int64_t windowStartMs,
                                 std::int64_t fromMs, std::int64_t untilMs,
                                 const std::function<void(const CopiedWordCount&)>& visit) {
    static const std::string sql = copiedWindowedWordCountsSql();
    auto statement = db.cached(sql);
    statement->bindAll(inputSourceId, windowStartMs, query_conventions::localDayOnOrAfterBound(windowStartMs),
                       query_conventions::localDayOnOrAfterFrom(windowStartMs, fromMs), untilMs);
    while (statement->step()) {
        visit({statement->columnTextView(0), statement->columnInt64(1), statement->columnInt64(2)});
    }
}

void visitWindowWordEvents(Connection& db, const std::string& inputSourceId, std::int64_t windowStartMs,
                           std::int64_t fromMs, std::int64_t untilMs,
                           const std::function<void(const WindowWordEvent&)>& visit) {
    static const std::string sql = windowedWordsSql();
    auto statement = db.cached(sql);
    statement->bindAll(inputSourceId, windowStartMs, query_conventions::localDayOnOrAfterBound(windowStartMs),
                       query_conventions::localDayOnOrAfterFrom(windowStartMs, fromMs), untilMs);
    WindowWordEvent event;
    while (statement->step()) {
        event.lowerWord = statement->columnTextView(0);
        event.missed = statement->columnInt64(1) != 0;
        event.holdsTrigram = statement->columnInt64(2) != 0;
        event.finalWord = {};
        event.errorPositions.reset();
        if (event.holdsTrigram) {
            event.finalWord = statement->columnTextView(3);
            if (statement->columnType(4) != Statement::ValueType::null) {
                event.errorPositions = statement->columnTextView(4);
            }
        }
        visit(event);
    }
}

// Beside the entity, `legacy_rows`: whether the window holds a legacy event
// of the word, which counts or not by its classification. A word of up to 25
// characters is found through the index on source and folded word (`folded`),
// rather than among the window's every event.
const std::string& wordEntitySql(bool folded) {
    const auto make = [](bool folded) {
        const std::string passive = query_conventions::passiveWordEventPredicate();
        std::string events =
            "  SELECT SUM(passive) AS occurrences_14d,\n"
            "         SUM(CASE WHEN passive AND (was_corrected = 1 OR was_misspelled = 1) THEN 1 ELSE 0 END) AS errors_14d,\n"
            "         MAX(legacy) AS legacy_rows\n"
            "  FROM (SELECT " + passive + " AS passive,\n"
            "               event_source IS NULL OR event_source = 'legacy' AS legacy, was_corrected, was_misspelled\n"
            "        FROM word_events\n"
            "        WHERE LOWER(final_word) = ?1 AND input_source_id = ?2\n"
            "          AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
            "          AND (" + passive + " OR event_source IS NULL OR event_source = 'legacy')\n"
            "          AND " + localDayAtOrAfter(3);
        if (folded) {
            events += "\n          AND " + foldedWordMatch("", "?1");
        }
        return "WITH windowed_word_events AS (\n" + events + "))\n"
               "SELECT " + wordMasteryColumns() + "       , COALESCE(wwe.legacy_rows, 0) AS legacy_rows\n"
               "FROM user_word_mastery uwm\nCROSS JOIN windowed_word_events wwe\n"
               "WHERE uwm.word = ?1";
    };
    static const std::string shortWords = make(true), longWords = make(false);
    return folded ? shortWords : longWords;
}

bool readWordEntityRow(Connection& db, const std::string& word, const std::string& inputSourceId,
                       std::int64_t windowStartMs,
                       const std::function<void(const Statement& row, bool legacyRows)>& read) {
    auto statement = db.cached(wordEntitySql(text::scalars(word).size() <= 25));
    statement->bindAll(word, inputSourceId, windowStartMs, query_conventions::localDayOnOrAfterBound(windowStartMs));
    if (!statement->step()) return false;
    read(*statement, statement->columnInt64(statement->columnCount() - 1) != 0);
    return true;
}

void supersedeBottleneckFocus(Connection& db, std::int64_t focusId, std::int64_t resolvedAtMs) {
    db.run("UPDATE bottleneck_focus SET status = ?, resolved_at_ms = ?, transfer_test_id = ? "
           "WHERE id = ?",
           std::string("superseded"), resolvedAtMs, nullptr, focusId);
}

std::int64_t newestWordEventId(Connection& db) {
    return db.fetchOne<std::int64_t>("SELECT MAX(id) FROM word_events").value_or(0);
}

std::optional<std::string> settingValue(Connection& db, std::string_view key) {
    return db.fetchOne<std::optional<std::string>>("SELECT value FROM settings WHERE key = ?", key)
        .value_or(std::nullopt);
}

void setSettingMarker(Connection& db, std::string_view key) {
    db.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')", key);
}

void deleteSetting(Connection& db, std::string_view key) { db.run("DELETE FROM settings WHERE key = ?", key); }

std::vector<DrillSessionRow> newestDrillSessions(Connection& db, std::int64_t limit) {
    return drillSessionRows(db, "ORDER BY timestamp DESC\nLIMIT ?", limit);
}

std::vector<DrillSessionRow> drillSessionsSince(Connection& db, std::int64_t sinceMs) {
    return drillSessionRows(db, "WHERE timestamp >= ?\nORDER BY timestamp DESC", sinceMs);
}

std::vector<HourlyPerformanceRow> hourlyDrillPerformance(Connection& db, std::int64_t sinceMs) {
    auto statement =
        db.cached("SELECT CAST(strftime('%H', timestamp / 1000, 'unixepoch', 'localtime') AS INTEGER) AS hour,\n"
                  "       COALESCE(SUM(wpm * total_words) / NULLIF(SUM(total_words), 0), AVG(wpm)) AS avg_wpm,\n"
                  "       AVG(accuracy_pct) AS avg_accuracy, COUNT(*) AS session_count\n"
                  "FROM drill_sessions\nWHERE timestamp >= ?\nGROUP BY hour\nORDER BY hour");
    statement->bindAll(sinceMs);
    std::vector<HourlyPerformanceRow> rows;
    while (statement->step()) {
        rows.push_back({static_cast<int>(statement->template column<std::int64_t>(0)),
                        statement->template column<double>(1), statement->template column<double>(2),
                        statement->template column<std::int64_t>(3)});
    }
    return rows;
}

std::vector<double> newestDrillAccuracies(Connection& db) {
    return db.fetchColumn<double>("SELECT accuracy_pct FROM drill_sessions\nORDER BY timestamp DESC LIMIT 20");
}

std::map<std::string, double> personalBests(Connection& db) {
    auto statement = db.cached("SELECT metric, value FROM personal_bests");
    std::map<std::string, double> bests;
    while (statement->step()) {
        if (statement->isNull(0) || statement->isNull(1)) continue;
        bests[statement->template column<std::string>(0)] = statement->template column<double>(1);
    }
    return bests;
}

std::int64_t drillSessionCount(Connection& db) {
    return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM drill_sessions").value_or(0);
}

std::vector<std::optional<std::string>> drillDays(Connection& db) {
    return db.fetchColumn<std::optional<std::string>>(
        "SELECT DISTINCT date(timestamp / 1000, 'unixepoch', 'localtime') AS drill_date\n"
        "FROM drill_sessions\nORDER BY drill_date DESC");
}

std::optional<double> lastSignal(Connection& db, std::string_view insightType, const std::string& target) {
    return db.fetchOne<double>(
        "SELECT signal FROM insight_observations\nWHERE insight_type = ? AND attribution_target = ?\n"
        "ORDER BY timestamp DESC LIMIT 1",
        insightType, target);
}

std::vector<double> signalsSince(Connection& db, std::string_view insightType, const std::string& target,
                                 std::int64_t sinceMs) {
    return db.fetchColumn<double>(
        "SELECT signal FROM insight_observations\nWHERE insight_type = ? AND attribution_target = ?\n"
        "  AND timestamp >= ?\nORDER BY timestamp DESC",
        insightType, target, sinceMs);
}

std::optional<std::pair<double, double>> signalRange(Connection& db, std::string_view insightType,
                                                     const std::string& target) {
    auto statement = db.cached(std::string("SELECT MIN(signal) AS min_signal, MAX(signal) AS max_signal\n"
                                           "FROM insight_observations\n") +
                               kKindAndTarget);
    statement->bindAll(insightType, target);
    if (!statement->step() || statement->isNull(0) || statement->isNull(1)) return std::nullopt;
    return std::pair{statement->template column<double>(0), statement->template column<double>(1)};
}

std::vector<std::optional<double>> newestSignals(Connection& db, std::string_view insightType,
                                                 const std::string& target) {
    return db.fetchColumn<std::optional<double>>(
        std::string("SELECT signal FROM insight_observations\n") + kKindAndTarget + "ORDER BY timestamp DESC LIMIT 20",
        insightType, target);
}

std::int64_t observationCount(Connection& db, std::string_view insightType, const std::string& target) {
    return db.fetchOne<std::int64_t>(std::string("SELECT COUNT(*) FROM insight_observations\n") + kKindAndTarget,
                                     insightType, target)
        .value_or(0);
}

void readNewestAttributedObservations(Connection& db, std::int64_t limit,
                                      const std::function<void(const Statement& row)>& read) {
    auto statement = db.cached(
        "SELECT id, timestamp, insight_type, attribution_target, signal, session_id, facts_json\n"
        "FROM insight_observations\nWHERE attribution_target IS NOT NULL\n"
        "ORDER BY timestamp DESC\nLIMIT ?");
    statement->bindAll(limit);
    while (statement->step()) read(*statement);
}

std::vector<LetterTransition> pairTransitions(Connection& db, const KeyPairs& pairs, const std::string& inputSourceId) {
    auto statement = db.prepare("SELECT * FROM letter_transitions WHERE " + pairCondition(pairs.size()));
    int index = 0;
    bindPairs(statement, pairs, index);
    statement.bind(++index, inputSourceId);
    return fetchRecords<LetterTransition>(statement);
}

std::int64_t pairDailyRowCount(Connection& db, const KeyPairs& pairs, const std::string& inputSourceId,
                               const std::string& sinceDayKey) {
    auto count = db.prepare("SELECT COUNT(*) FROM letter_transitions_daily WHERE " + pairCondition(pairs.size()) +
                            " AND date >= ?");
    int index = 0;
    bindPairs(count, pairs, index);
    count.bind(++index, inputSourceId);
    count.bind(++index, sinceDayKey);
    if (!count.step() || count.isNull(0)) return 0;
    return count.column<std::int64_t>(0);
}

std::optional<KeyPressTotals> keyPressTotals(Connection& db, const std::set<std::string>& characters,
                                             const std::string& inputSourceId) {
    std::string sql =
        "SELECT COALESCE(SUM(correct_presses), 0) AS correct_presses,\n"
        "       COALESCE(SUM(total_presses), 0) AS total_presses\nFROM key_stats_v2\nWHERE LOWER(key_char) "
        "IN (";
    for (std::size_t i = 0; i < characters.size(); ++i) sql += i == 0 ? "?" : ",?";
    sql += ") AND input_source_id = ?";
    auto statement = db.prepare(sql);
    int index = 0;
    for (const auto& character : characters) statement.bind(++index, character);
    statement.bind(++index, inputSourceId);
    if (!statement.step()) return std::nullopt;
    return KeyPressTotals{statement.column<std::int64_t>(0), statement.column<std::int64_t>(1)};
}

std::optional<std::int64_t> drillSessionCountOf(Connection& db, const std::string& kind, const std::string& targets) {
    return db
        .fetchOne<std::optional<std::int64_t>>(
            "SELECT COUNT(*) FROM drill_sessions\n"
            "WHERE (target_kind = ? OR (target_kind IS NULL AND ? = ?))\nAND targets = ?",
            kind, kind, kind, targets)
        .value_or(std::nullopt);
}

}  // namespace tarnwick::user_typing_model_queries
