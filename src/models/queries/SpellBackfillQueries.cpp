#include "models/queries/SpellBackfillQueries.hpp"

#include <algorithm>
#include <span>

#include "models/InsightDayTotals.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::spell_backfill_queries {

namespace {

// The condition of a passively typed word event (no table alias).
const std::string& passiveEventPredicate() {
    static const std::string predicate =
        "(\n  event_source = 'passive'\n"
        "  OR (event_source = 'legacy' AND classification_source IN ('legacy_detect', 'pipeline_v1'))\n"
        "  OR (event_source IS NULL AND classification_source = 'legacy_detect')\n)\n"
        "AND (app_bundle_id IS NULL OR app_bundle_id != 'com.tarnwick.drill')";
    return predicate;
}

std::string backfillPlaceholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
    return out;
}

std::string candidateCondition(bool misspelled, std::size_t bundleCount) {
    if (!misspelled) return "was_misspelled = 1\n  AND " + passiveEventPredicate();
    return "was_misspelled = 0\n  AND LENGTH(final_word) >= 3\n  AND " + passiveEventPredicate() +
           "\n  AND (app_bundle_id IS NULL OR app_bundle_id NOT IN (" + backfillPlaceholders(bundleCount) + "))";
}

std::string candidateCondition(Candidates which, std::size_t bundleCount) {
    if (which != Candidates::both) return candidateCondition(which == Candidates::misspelling, bundleCount);
    return "(" + passiveEventPredicate() +
           ")\n  AND (was_misspelled = 1 OR (was_misspelled = 0 AND LENGTH(final_word) >= 3\n"
           "    AND (app_bundle_id IS NULL OR app_bundle_id NOT IN (" + backfillPlaceholders(bundleCount) + "))))";
}

const std::vector<std::string>& noBundles() {
    static const std::vector<std::string> none;
    return none;
}

CachedStatement candidateStatement(Connection& db, Candidates which, std::int64_t afterEventId,
                                   const std::vector<std::string>& excludedBundleIds) {
    const auto& bundles = which == Candidates::falsePositive ? noBundles() : excludedBundleIds;
    const std::string sql =
        "SELECT id, final_word, date(timestamp / 1000, 'unixepoch', 'localtime'), was_misspelled "
        "FROM word_events\nWHERE (" +
        candidateCondition(which, bundles.size()) + ")\n  AND id > ?\nORDER BY id";
    auto statement = db.cached(sql);
    int index = 0;
    for (const auto& bundle : bundles) statement->bind(++index, bundle);
    statement->bind(++index, afterEventId);
    return statement;
}

constexpr std::size_t kEventsPerStatement = 500;

// The ids as one JSON array, bound as a single argument.
std::string idArray(std::span<const std::int64_t> ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(ids[i]);
    }
    out += ']';
    return out;
}

// What the flag update returns of each event it changed.
enum ReturnedColumn : int {
    rId, rDay, rSource, rApp, rCorrected, rBucket, rTimestamp, rWord, rWordKey, rReal, rDomain
};

std::string returnedColumns() {
    return "id, date(timestamp / 1000, 'unixepoch', 'localtime'), input_source_id, app_bundle_id, was_corrected,\n"
           "  " + insightLengthBucketSql() + ", timestamp, final_word, LOWER(final_word), is_real_word, typing_domain";
}

std::optional<std::int64_t> integer(const Statement& row, int column) {
    if (row.isNull(column)) return std::nullopt;
    return row.columnInt64(column);
}

ChangedEvent changedEvent(const Statement& row) {
    return {row.columnInt64(rId),     query_conventions::optionalTextView(row, rDay),    query_conventions::optionalTextView(row, rSource),   query_conventions::optionalTextView(row, rApp),
            integer(row, rCorrected), query_conventions::optionalTextView(row, rBucket), integer(row, rTimestamp), query_conventions::optionalTextView(row, rWord),
            query_conventions::optionalTextView(row, rWordKey),  integer(row, rReal),    query_conventions::optionalTextView(row, rDomain)};
}

std::optional<FillBounds> fillBounds(Connection& db, std::string_view sql) {
    auto row = db.cached(sql);
    std::optional<FillBounds> bounds;
    if (row->step()) bounds = FillBounds{row->columnInt64(0), row->columnInt64(1)};
    row->reset();
    return bounds;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

std::optional<std::string> settingValue(Connection& db, const std::string& key) {
    auto statement = db.prepare("SELECT value FROM settings WHERE key = ?");
    statement.bind(1, key);
    while (statement.step()) {
        if (!statement.isNull(0)) return statement.columnText(0);
    }
    return std::nullopt;
}

void setSettingValue(Connection& db, const std::string& key, const std::string& value) {
    auto statement = db.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
    statement.bind(1, key);
    statement.bind(2, value);
    statement.run();
}

void saveProgress(Connection& db, const std::string& progressKey, std::int64_t progress) {
    db.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", progressKey, std::to_string(progress));
}

// ---------------------------------------------------------------------------
// Candidates

CandidateRows::CandidateRows(Connection& db, Candidates which, std::int64_t afterEventId,
                             const std::vector<std::string>& excludedBundleIds)
    : statement_(candidateStatement(db, which, afterEventId, excludedBundleIds)) {}

bool CandidateRows::next() { return statement_->step(); }
std::int64_t CandidateRows::eventId() { return statement_->columnInt64(0); }
std::string_view CandidateRows::word() { return statement_->columnTextView(1); }
std::string_view CandidateRows::day() { return statement_->columnTextView(2); }
bool CandidateRows::misspelled() { return statement_->columnInt64(3) != 0; }

// ---------------------------------------------------------------------------
// Flags

void changeMisspelledFlags(Connection& db, bool misspelled, const std::vector<std::int64_t>& eventIds,
                           const std::vector<std::string>& excludedBundleIds,
                           const std::function<void(const ChangedEvent&)>& visit) {
    const auto& bundles = misspelled ? excludedBundleIds : noBundles();
    const std::string sql = std::string("UPDATE word_events SET was_misspelled = ") + (misspelled ? "1" : "0") +
                            "\nWHERE " + candidateCondition(misspelled, bundles.size()) +
                            "\n  AND id IN (SELECT value FROM json_each(?))\nRETURNING " + returnedColumns();
    auto update = db.cached(sql);
    // In slices: the statement journal, which an update keeps in memory for
    // its own rollback, grows with the rows and trigger rows it changes.
    for (std::size_t start = 0; start < eventIds.size(); start += kEventsPerStatement) {
        const std::size_t end = std::min(eventIds.size(), start + kEventsPerStatement);
        int index = 0;
        for (const auto& bundle : bundles) update->bind(++index, bundle);
        update->bind(++index, idArray(std::span(eventIds).subspan(start, end - start)));
        while (update->step()) visit(changedEvent(*update));
        update->reset();
    }
}

void recountMisspelledWords(Connection& db, const std::string& day) {
    // The timestamp window lets the timestamp index find the local day's
    // events: SQLite's own local midnights of the day and the next, widened
    // by three hours each side, since on a clock change day 'utc' may miss a
    // midnight by the change. The day test keeps the day's events exactly.
    static const std::string sql =
        "UPDATE daily_stats SET misspelled_words = counts.misspelled\n"
        "FROM (\n"
        "  SELECT COALESCE(input_source_id, '') AS source,\n"
        "         SUM(CASE WHEN was_misspelled = 1 THEN 1 ELSE 0 END) AS misspelled\n"
        "  FROM word_events\n"
        "  WHERE timestamp >= (CAST(strftime('%s', ?1, 'utc') AS INTEGER) - 10800) * 1000\n"
        "    AND timestamp < (CAST(strftime('%s', ?1, '+1 day', 'utc') AS INTEGER) + 10800) * 1000\n"
        "    AND date(timestamp / 1000, 'unixepoch', 'localtime') = ?1\n"
        "    AND " + passiveEventPredicate() + "\n"
        "  GROUP BY source\n"
        ") AS counts\n"
        "WHERE daily_stats.date = ?1 AND daily_stats.input_source_id = counts.source";
    db.run(sql, day);
}

// ---------------------------------------------------------------------------
// Insight aggregates

InsightCorrectWordsMove::InsightCorrectWordsMove(Connection& db, Row row)
    : statement_(db.cached(row == Row::application
                               ? "UPDATE insight_app_daily SET correct_words = correct_words + ?1\n"
                                 "WHERE date = ?2 AND input_source_id = ?3 AND app_bundle_id = ?4"
                               : "UPDATE insight_word_length_daily SET correct_words = correct_words + ?1\n"
                                 "WHERE date = ?2 AND input_source_id = ?3 AND length_bucket = ?4")) {}

void InsightCorrectWordsMove::run(std::int64_t moved, const std::string& date, const std::string& inputSourceId,
                                  const std::string& key) {
    statement_->bindAll(moved, date, inputSourceId, key);
    statement_->run();
    statement_->reset();
}

// ---------------------------------------------------------------------------
// What the word triggers keep

std::optional<FillBounds> overviewWordFillBounds(Connection& db) {
    return fillBounds(db, "SELECT filled_through_id, fill_ceiling_id FROM overview_word_fill");
}

std::optional<FillBounds> drillWordFillBounds(Connection& db) {
    return fillBounds(db, "SELECT filled_through_id, fill_ceiling_id FROM drill_word_summary_fill");
}

bool weaknessTallyDaysKept(Connection& db) {
    return db.fetchOne<std::int64_t>(
                 "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'weakness_tally_days'")
               .value_or(0) != 0;
}

WeaknessTallyDayDeletion::WeaknessTallyDayDeletion(Connection& db)
    : statement_(db.cached("DELETE FROM weakness_tally_days WHERE input_source_id = ? AND day_start_ms = ?")) {}

void WeaknessTallyDayDeletion::run(const std::string& inputSourceId, std::int64_t dayStartMs) {
    statement_->bindAll(inputSourceId, dayStartMs);
    statement_->run();
    statement_->reset();
}

OverviewWordMissedMarking::OverviewWordMissedMarking(Connection& db)
    : statement_(db.cached("UPDATE overview_words SET clean = 0, gradable = ?4, missed = 1\n"
                           "WHERE input_source_id = ?1 AND timestamp = ?2 AND word_event_id = ?3")) {}

void OverviewWordMissedMarking::run(const std::string& inputSourceId, std::int64_t timestamp, std::int64_t wordEventId,
                                    bool gradable) {
    statement_->bindAll(inputSourceId, timestamp, wordEventId, gradable ? 1 : 0);
    statement_->run();
    statement_->reset();
}

bool overviewWordGradeExists(Connection& db, const std::string& inputSourceId, const std::string& wordKey) {
    auto exists = db.cached("SELECT 1 FROM overview_word_grades WHERE input_source_id = ? AND word_key = ?");
    exists->bindAll(inputSourceId, wordKey);
    const bool found = exists->step();
    exists->reset();
    return found;
}

void insertOverviewWordGrade(Connection& db, const std::string& inputSourceId, const std::string& wordKey,
                             std::int64_t gradableWords, std::int64_t missedWords) {
    auto insert = db.cached(
        "INSERT INTO overview_word_grades (input_source_id, word_key, gradable_words, missed_words)\n"
        "VALUES (?, ?, ?, ?) ON CONFLICT(input_source_id, word_key) DO NOTHING");
    insert->bindAll(inputSourceId, wordKey, gradableWords, missedWords);
    insert->run();
    insert->reset();
}

void addToOverviewWordGrade(Connection& db, const std::string& inputSourceId, const std::string& wordKey,
                            std::int64_t gradableWords, std::int64_t missedWords) {
    auto update = db.cached(
        "UPDATE overview_word_grades SET gradable_words = gradable_words + ?3, missed_words = missed_words + ?4\n"
        "WHERE input_source_id = ?1 AND word_key = ?2");
    update->bindAll(inputSourceId, wordKey, gradableWords, missedWords);
    update->run();
    update->reset();
}

AppQuarterCleanWordsDecrease::AppQuarterCleanWordsDecrease(Connection& db)
    : statement_(db.cached("UPDATE overview_app_quarters SET clean_words = clean_words - ?4\n"
                           "WHERE input_source_id = ?1 AND quarter = ?2 AND app_bundle_id = ?3")) {}

void AppQuarterCleanWordsDecrease::run(const std::string& inputSourceId, std::int64_t quarter,
                                       const std::string& appBundleId, std::int64_t count) {
    statement_->bindAll(inputSourceId, quarter, appBundleId, count);
    statement_->run();
    statement_->reset();
}

DrillWordWrongAddition::DrillWordWrongAddition(Connection& db)
    : statement_(
          db.cached("UPDATE drill_word_summaries SET passive_real_wrong = passive_real_wrong + ?3,\n"
                    "  app_real_wrong = app_real_wrong + ?4,\n"
                    "  app_real_wrong_last_ms = COALESCE(MAX(app_real_wrong_last_ms, ?5), app_real_wrong_last_ms, ?5)\n"
                    "WHERE input_source_id = ?1 AND final_word = ?2")) {}

void DrillWordWrongAddition::run(const std::string& inputSourceId, const std::string& finalWord, std::int64_t wrong,
                                 std::int64_t appWrong, std::optional<std::int64_t> appWrongLastMs) {
    statement_->bindAll(inputSourceId, finalWord, wrong, appWrong, appWrongLastMs);
    statement_->run();
    statement_->reset();
}

}  // namespace tarnwick::spell_backfill_queries
