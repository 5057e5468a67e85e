#include "models/queries/DiagnosisHistoryQueries.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include "models/DatabaseManager.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/StageRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "vocabulary/TypingDomain.hpp"

namespace tarnwick::diagnosis_history_queries {
namespace {

std::optional<std::string> diagnosisOptionalText(const Statement& row, int column) {
    if (row.columnType(column) == Statement::ValueType::null) return std::nullopt;
    return row.columnText(column);
}

std::int64_t diagnosisInteger(const Statement& row, int column) {
    return row.columnType(column) == Statement::ValueType::integer ? row.columnInt64(column) : 0;
}

std::optional<double> diagnosisReal(const Statement& row, int column) {
    return row.columnType(column) == Statement::ValueType::real ? std::optional<double>(row.columnDouble(column))
                                                                : std::nullopt;
}

std::string_view conflictText(UpdateConflictResolution resolution) {
    using R = UpdateConflictResolution;
    switch (resolution) {
        case R::rollback: return "UPDATE OR ROLLBACK ";
        case R::abort: return "UPDATE OR ABORT ";
        case R::replace: return "UPDATE OR REPLACE ";
        case R::fail: return "UPDATE OR FAIL ";
        case R::ignore: return "UPDATE OR IGNORE ";
    }
    return "UPDATE ";
}

// Updates the record's row, writing only the non-key fields whose column the
// stored table has. A missing row throws `RecordNotFoundError`.
template <PersistableRecord R>
void updateExistingColumns(Connection& db, const R& record, std::string_view updatePrefix = "UPDATE ") {
    using M = RecordMapping<R>;
    const auto stored = db.fetchColumn<std::string>("SELECT name FROM pragma_table_info(?)", std::string(M::table()));
    std::vector<std::string_view> columns;
    for (auto name : M::columnNames()) {
        if (M::isPrimaryKey(name)) continue;
        if (std::find(stored.begin(), stored.end(), name) != stored.end()) columns.push_back(name);
    }
    if (columns.empty()) return;  // a table of key columns only: nothing to write
    std::string sql = M::updateSql(columns);
    sql.replace(0, std::string_view("UPDATE ").size(), updatePrefix);
    auto statement = db.prepare(sql);
    const int next = M::bindFields(statement, record, 1, [&](std::string_view name) {
        return std::find(columns.begin(), columns.end(), name) == columns.end();
    });
    M::bindKey(statement, record, next);
    statement.run();
    if (*db.fetchOne<std::int64_t>("SELECT changes()") == 0) throw RecordNotFoundError(std::string(M::table()));
}

std::optional<AccuracySpan> spanOf(const std::vector<std::pair<std::int64_t, std::int64_t>>& rows) {
    if (rows.size() < 2) return std::nullopt;
    const auto accuracy = [](const std::pair<std::int64_t, std::int64_t>& r) {
        return static_cast<double>(r.first) / static_cast<double>(r.second) * 100.0;
    };
    return AccuracySpan{accuracy(rows.front()), accuracy(rows.back())};
}

}  // namespace

std::string diagnosisWordEventsSql(bool bounded, bool withSource, bool withDomain) {
    std::string sql =
        "SELECT timestamp, app_bundle_id, first_attempt, final_word, was_corrected, was_misspelled, is_real_word,"
        " intended_keys, error_keys, duration_ms, typing_domain FROM word_events WHERE timestamp >= ?";
    if (bounded) sql += " AND timestamp < ?";
    if (withSource) sql += " AND input_source_id = ?";
    sql += " AND " + query_conventions::passiveWordEventPredicate() +
           " AND app_bundle_id IS NOT NULL AND app_bundle_id != ''";
    if (withDomain) sql += " AND typing_domain = ?";
    return sql + " ORDER BY timestamp ASC";
}

void visitDiagnosisWordEvents(Connection& db, std::int64_t sinceMs, const std::optional<std::string>& inputSourceId,
                              std::optional<TypingDomain> typingDomain, const DiagnosisWordEventVisitor& visit) {
    visitDiagnosisWordEvents(db, sinceMs, std::nullopt, inputSourceId, typingDomain, visit);
}

void visitDiagnosisWordEvents(Connection& db, std::int64_t sinceMs, std::optional<std::int64_t> beforeMs,
                              const std::optional<std::string>& inputSourceId, std::optional<TypingDomain> typingDomain,
                              const DiagnosisWordEventVisitor& visit) {
    auto statement =
        db.prepare(diagnosisWordEventsSql(beforeMs.has_value(), inputSourceId.has_value(), typingDomain.has_value()));
    int index = 0;
    statement.bind(++index, sinceMs);
    if (beforeMs) statement.bind(++index, *beforeMs);
    if (inputSourceId) statement.bind(++index, *inputSourceId);
    if (typingDomain) statement.bind(++index, tarnwick::rawValue(*typingDomain));
    while (statement.step()) {
        DiagnosisWordEvent event;
        event.timestamp = diagnosisInteger(statement, 0);
        event.appBundleId = diagnosisOptionalText(statement, 1);
        event.firstAttempt = diagnosisOptionalText(statement, 2).value_or("");
        event.finalWord = diagnosisOptionalText(statement, 3).value_or("");
        event.wasCorrected = diagnosisInteger(statement, 4) != 0;
        event.wasMisspelled = diagnosisInteger(statement, 5) != 0;
        event.isRealWord = diagnosisInteger(statement, 6);
        event.intendedKeys = diagnosisOptionalText(statement, 7);
        event.errorKeys = diagnosisOptionalText(statement, 8);
        if (statement.columnType(9) == Statement::ValueType::integer) event.durationMs = statement.columnInt64(9);
        event.typingDomain = diagnosisOptionalText(statement, 10);
        visit(std::move(event));
    }
}

std::int64_t countPassiveWordEvents(Connection& db, const std::string& inputSourceId) {
    // Once filled, the drill word summaries hold each word's passive rows: a
    // sum over the source's few thousand words, not a pass over its history.
    auto statement = drill_word_summaries::ready(db)
                         ? db.prepare(
                               "SELECT COALESCE(SUM(passive_words), 0) FROM drill_word_summaries"
                               " WHERE input_source_id = ?")
                         : db.prepare("SELECT COUNT(*) AS total FROM word_events WHERE input_source_id = ? AND " +
                                      query_conventions::passiveWordEventPredicate());
    statement.bind(1, inputSourceId);
    return statement.step() ? diagnosisInteger(statement, 0) : 0;
}

std::map<std::string, std::int64_t> fetchRecordCounts(Connection& db) {
    std::map<std::string, std::int64_t> counts;
    counts["WordEvent"] = countRecords<WordEvent>(db);
    counts["KeyStat"] = countRecords<KeyStat>(db);
    counts["DailyStat"] = countRecords<DailyStat>(db);
    counts["LetterTransition"] = countRecords<LetterTransition>(db);
    counts["FingerStat"] = countRecords<FingerStat>(db);
    counts["AppStat"] = countRecords<AppStat>(db);
    counts["DrillSession"] = countRecords<DrillSession>(db);
    counts["KeystrokeReplay"] = countRecords<KeystrokeReplay>(db);
    counts["PersonalBest"] = countRecords<PersonalBest>(db);
    counts["TypingBurst"] = countRecords<TypingBurst>(db);
    return counts;
}

std::vector<KeyStat> fetchKeyStats(Connection& db, const std::optional<std::string>& inputSourceId) {
    if (inputSourceId)
        return fetchRecords<KeyStat>(db, "SELECT * FROM key_stats_v2 WHERE input_source_id = ?", *inputSourceId);
    return fetchRecords<KeyStat>(db, "SELECT * FROM key_stats_v2");
}

std::vector<LetterTransition> fetchWeakestTransitionsByMastery(Connection& db, const std::string& inputSourceId,
                                                               std::int64_t limit) {
    return fetchRecords<LetterTransition>(
        db,
        "SELECT * FROM letter_transitions WHERE input_source_id = ? AND total_count >= 20 AND mastery_score > 0"
        " ORDER BY (1.0 - mastery_score / 100.0) + CASE WHEN mastery_score > recent_mastery"
        " THEN (mastery_score - recent_mastery) / 100.0 * 0.5 ELSE 0 END DESC LIMIT ?",
        inputSourceId, limit);
}

std::vector<FingerStat> fetchFingerStats(Connection& db, const std::optional<std::string>& inputSourceId) {
    if (inputSourceId) {
        return fetchRecords<FingerStat>(db, "SELECT * FROM finger_stats WHERE input_source_id = ?", *inputSourceId);
    }
    return fetchRecords<FingerStat>(db, "SELECT * FROM finger_stats");
}

std::vector<KeyStat> fetchKeyStatsByKeycode(Connection& db, const std::string& inputSourceId) {
    return fetchRecords<KeyStat>(db,
                                 "SELECT * FROM key_stats_v2 INDEXED BY idx_key_stats_v2_source_keycode_char"
                                 " WHERE input_source_id = ? AND keycode >= 0 AND input_source_id != 'unknown'",
                                 inputSourceId);
}

std::vector<KeyFlightAverage> fetchKeyFlightAverages(Connection& db, const std::string& inputSourceId,
                                                     std::int64_t minimumFlightCount, std::int64_t limit) {
    auto statement = db.prepare(
        "SELECT key_char, SUM(sum_flight_ms) / SUM(flight_count) AS avg_flight_ms, SUM(total_presses) AS total_presses"
        " FROM key_stats_v2 WHERE input_source_id = ? AND length(key_char) = 1 AND key_char BETWEEN 'a' AND 'z'"
        " AND flight_count > 0 GROUP BY key_char HAVING SUM(flight_count) >= ? AND avg_flight_ms > 0"
        " ORDER BY avg_flight_ms DESC LIMIT ?");
    statement.bind(1, inputSourceId);
    statement.bind(2, minimumFlightCount);
    statement.bind(3, limit);
    std::vector<KeyFlightAverage> keys;
    while (statement.step()) {
        keys.push_back({diagnosisOptionalText(statement, 0).value_or(""),
                        query_conventions::lenientDouble(statement, 1), diagnosisInteger(statement, 2)});
    }
    return keys;
}

std::vector<std::pair<std::string, double>> fetchKeyDailyAccuracy(Connection& db, const std::string& key,
                                                                  const std::optional<std::string>& inputSourceId,
                                                                  std::int64_t limit) {
    std::string sql =
        "SELECT date, SUM(total_presses) AS tp, SUM(correct_presses) AS cp FROM key_stats_daily"
        " WHERE key_char = ? AND total_presses > 0";
    if (inputSourceId) sql += " AND input_source_id = ?";
    sql += " GROUP BY date HAVING tp >= 5 ORDER BY date DESC LIMIT ?";
    auto statement = db.prepare(sql);
    int index = 0;
    statement.bind(++index, key);
    if (inputSourceId) statement.bind(++index, *inputSourceId);
    statement.bind(++index, limit);
    std::vector<std::pair<std::string, double>> days;
    while (statement.step()) {
        const std::int64_t tp = diagnosisInteger(statement, 1), cp = diagnosisInteger(statement, 2);
        if (tp <= 0) continue;
        days.emplace_back(diagnosisOptionalText(statement, 0).value_or(""),
                          static_cast<double>(cp) / static_cast<double>(tp) * 100.0);
    }
    return days;
}

std::vector<DailyStat> fetchDailyStats(Connection& db, const std::string& fromDayKey, const std::string& toDayKey,
                                       const std::optional<std::string>& inputSourceId) {
    if (inputSourceId) {
        return fetchRecords<DailyStat>(
            db, "SELECT * FROM daily_stats WHERE date >= ? AND date <= ? AND input_source_id = ? ORDER BY date ASC",
            fromDayKey, toDayKey, *inputSourceId);
    }
    return fetchRecords<DailyStat>(db, "SELECT * FROM daily_stats WHERE date >= ? AND date <= ? ORDER BY date ASC",
                                   fromDayKey, toDayKey);
}

std::vector<DailyStat> fetchDailyStats(DatabaseManager& manager, std::chrono::system_clock::time_point from,
                                       std::chrono::system_clock::time_point to,
                                       const std::optional<std::string>& inputSourceId) {
    const std::string fromKey = formatDayKey(from), toKey = formatDayKey(to);
    return manager.scheduledRead("database_manager_diagnosis_history.fetch_daily_stats", [&](Connection& reader) {
        return fetchDailyStats(reader, fromKey, toKey, inputSourceId);
    });
}

std::map<std::string, AccuracyProgress> fetchKeyAccuracyProgress(Connection& db, const std::vector<std::string>& keys) {
    auto firstStatement = db.prepare(
        "SELECT CAST(correct_presses AS REAL) / total_presses * 100 AS acc FROM key_stats_daily"
        " WHERE key_char = ? AND total_presses > 0 ORDER BY date ASC LIMIT 1");
    auto currentStatement =
        db.prepare("SELECT confidence_score * 100 AS acc FROM key_stats_v2 WHERE key_char = ? AND total_presses > 0");
    std::map<std::string, AccuracyProgress> progress;
    for (const auto& key : keys) {
        firstStatement.reset();
        firstStatement.bind(1, key);
        currentStatement.reset();
        currentStatement.bind(1, key);
        const auto first = firstStatement.step() ? diagnosisReal(firstStatement, 0) : std::nullopt;
        const auto current = currentStatement.step() ? diagnosisReal(currentStatement, 0) : std::nullopt;
        if (first && current) progress[key] = {*first, *current};
    }
    return progress;
}

std::map<std::string, AccuracyProgress> fetchWordAccuracyProgress(Connection& db,
                                                                  const std::vector<std::string>& words) {
    if (word_corrected_counts::ready(db) && drill_word_summaries::ready(db)) {
        // A word typed a hundred thousand times: its first ten passive rows
        // are the oldest entries of its index, and its share of corrected
        // rows over the whole history is a few summary rows (the drill word
        // summaries keep no row without an input source: those few are counted).
        auto firstStatement = db.prepare(
            "SELECT (1.0 - AVG(was_corrected)) * 100 FROM (SELECT was_corrected FROM word_events"
            " INDEXED BY idx_word_events_final_word_timestamp_desc WHERE final_word = ? AND " +
            query_conventions::passiveWordEventPredicate() + " ORDER BY timestamp ASC LIMIT 10)");
        auto sharesStatement = db.prepare(
            "SELECT (SELECT COALESCE(SUM(passive_words), 0) FROM drill_word_summaries WHERE final_word = ?1)"
            " + (SELECT COUNT(*) FROM word_events WHERE final_word = ?1 AND input_source_id IS NULL AND " +
            query_conventions::passiveWordEventPredicate() +
            "), (SELECT COALESCE(MAX(corrected_words), 0) FROM word_corrected_counts WHERE final_word = ?1)");
        std::map<std::string, AccuracyProgress> progress;
        for (const auto& word : words) {
            firstStatement.reset();
            firstStatement.bind(1, word);
            const auto first = firstStatement.step() ? diagnosisReal(firstStatement, 0) : std::nullopt;
            if (!first) continue;
            sharesStatement.reset();
            sharesStatement.bind(1, word);
            if (!sharesStatement.step()) continue;
            const std::int64_t passive = diagnosisInteger(sharesStatement, 0);
            if (passive <= 0) continue;
            const auto corrected = static_cast<double>(diagnosisInteger(sharesStatement, 1));
            progress[word] = {*first, (1.0 - corrected / static_cast<double>(passive)) * 100};
        }
        return progress;
    }
    auto statement = db.prepare(
        "WITH numbered AS (SELECT was_corrected, ROW_NUMBER() OVER (ORDER BY timestamp ASC) AS rn"
        " FROM word_events WHERE final_word = ? AND " +
        query_conventions::passiveWordEventPredicate() +
        ")"
        " SELECT (1.0 - AVG(CASE WHEN rn <= 10 THEN was_corrected END)) * 100 AS first_acc,"
        " (1.0 - AVG(was_corrected)) * 100 AS current_acc FROM numbered");
    std::map<std::string, AccuracyProgress> progress;
    for (const auto& word : words) {
        statement.reset();
        statement.bind(1, word);
        if (!statement.step()) continue;
        const auto first = diagnosisReal(statement, 0), current = diagnosisReal(statement, 1);
        if (first && current) progress[word] = {*first, *current};
    }
    return progress;
}

std::chrono::system_clock::time_point currentWeekStart(std::chrono::system_clock::time_point now) {
    const auto nowMs = query_conventions::millisecondsSince1970(now);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::createDefault(), status));
    if (U_FAILURE(status)) return now;
    calendar->setTime(static_cast<UDate>(nowMs), status);
    const int32_t yearForWeek = calendar->get(UCAL_YEAR_WOY, status);
    const int32_t week = calendar->get(UCAL_WEEK_OF_YEAR, status);
    if (U_FAILURE(status)) return now;
    calendar->clear();
    calendar->set(UCAL_YEAR_WOY, yearForWeek);
    calendar->set(UCAL_WEEK_OF_YEAR, week);
    calendar->set(UCAL_DAY_OF_WEEK, calendar->getFirstDayOfWeek(status));
    const UDate start = calendar->getTime(status);
    if (U_FAILURE(status)) return now;
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<std::int64_t>(start)));
}

std::optional<AccuracySpan> fetchKeyWeekAccuracySpan(Connection& db, const std::string& key,
                                                     const std::string& inputSourceId,
                                                     const std::string& weekStartDayKey) {
    auto statement = db.prepare(
        "SELECT date, SUM(total_presses) AS tp, SUM(correct_presses) AS cp FROM key_stats_daily"
        " WHERE key_char = ? AND input_source_id = ? AND date >= ? AND total_presses > 0"
        " GROUP BY date HAVING tp >= 5 ORDER BY date ASC");
    statement.bindAll(key, inputSourceId, weekStartDayKey);
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // (correct, total)
    while (statement.step()) rows.emplace_back(diagnosisInteger(statement, 2), diagnosisInteger(statement, 1));
    return spanOf(rows);
}

std::optional<AccuracySpan> fetchWordWeekAccuracySpan(Connection& db, const std::string& word,
                                                      const std::string& inputSourceId, std::int64_t weekStartMs) {
    auto statement = db.prepare(
        "SELECT CAST(timestamp / 86400000 AS INTEGER) AS day_bucket, COUNT(*) AS total,"
        " SUM(CASE WHEN was_corrected = 0 THEN 1 ELSE 0 END) AS correct FROM word_events"
        " WHERE final_word = ? AND input_source_id = ? AND timestamp >= ?"
        " GROUP BY day_bucket HAVING total >= 3 ORDER BY day_bucket ASC");
    statement.bindAll(word, inputSourceId, weekStartMs);
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    while (statement.step()) rows.emplace_back(diagnosisInteger(statement, 2), diagnosisInteger(statement, 1));
    return spanOf(rows);
}

std::optional<AccuracySpan> fetchDailyAccuracyHistory(DatabaseManager& manager, const std::string& target,
                                                      std::string_view drillType, const std::string& inputSourceId) {
    const bool keyHistory = drillType == "keyFocus" || drillType == "bigramFlow" || drillType == "trigramFlow" ||
                            drillType == "symbolDrill" || drillType == "fingerDrill";
    const bool wordHistory = drillType == "wordReplay";
    if (!keyHistory && !wordHistory) return std::nullopt;
    const auto weekStart = currentWeekStart(std::chrono::system_clock::now());
    if (keyHistory) {
        const std::string weekStartKey = formatDayKey(weekStart);
        return manager.scheduledRead(
            "database_manager_diagnosis_history.fetch_daily_accuracy_history",
            [&](Connection& reader) { return fetchKeyWeekAccuracySpan(reader, target, inputSourceId, weekStartKey); });
    }
    const std::int64_t weekStartMs = query_conventions::millisecondsSince1970(weekStart);
    return manager.scheduledRead(
        "database_manager_diagnosis_history.fetch_daily_accuracy_history_2",
        [&](Connection& reader) { return fetchWordWeekAccuracySpan(reader, target, inputSourceId, weekStartMs); });
}

std::optional<LearnedWord> fetchLearnedWord(Connection& db, const std::string& word) {
    return fetchRecordByKey<LearnedWord>(db, word);
}

void updateLearnedWord(Connection& db, const LearnedWord& word) { updateExistingColumns(db, word); }

void updateDailyStat(Connection& db, const DailyStat& stat,
                     std::optional<UpdateConflictResolution> conflictResolution) {
    updateExistingColumns(db, stat, conflictResolution ? conflictText(*conflictResolution) : "UPDATE ");
}

std::optional<ClassifierVersionState> fetchClassifierVersionState(Connection& db, std::int64_t id) {
    return fetchRecordByKey<ClassifierVersionState>(db, id);
}

}  // namespace tarnwick::diagnosis_history_queries
