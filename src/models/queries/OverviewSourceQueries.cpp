#include "models/queries/OverviewSourceQueries.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <variant>

#include "models/OverviewSpanQueries.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/OverviewProjectionRecords.hpp"
#include "vocabulary/LocalDayWindow.hpp"
#include "vocabulary/OverviewProjectionSnapshotCodec.hpp"

namespace tarnwick {
namespace {

constexpr const char* kOverviewLocalDay = "strftime('%Y-%m-%d', timestamp / 1000, 'unixepoch', 'localtime')";

std::mutex correctionCostMutex;
overview_source_queries::CorrectionCostProvider& installedCorrectionCostProvider() {
    static overview_source_queries::CorrectionCostProvider provider;
    return provider;
}
overview_source_queries::CorrectionCostPartsProvider& installedCorrectionCostPartsProvider() {
    static overview_source_queries::CorrectionCostPartsProvider provider;
    return provider;
}

void bindTexts(Statement& statement, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) statement.bind(static_cast<int>(i) + 1, args[i]);
}

// Adds the text of every row's first column that is text and not empty.
void collectDayKeys(Connection& db, const std::string& sql, const std::vector<std::string>& textArgs,
                    std::set<std::string>& days, std::optional<std::int64_t> trailingInteger = std::nullopt) {
    auto statement = db.prepare(sql);
    bindTexts(statement, textArgs);
    if (trailingInteger) statement.bind(static_cast<int>(textArgs.size()) + 1, *trailingInteger);
    while (statement.step()) {
        if (statement.columnType(0) != Statement::ValueType::text) continue;
        auto day = statement.columnText(0);
        if (!day.empty()) days.insert(std::move(day));
    }
}

std::int64_t overviewInteger(const Statement& row, int column) {
    return row.columnType(column) == Statement::ValueType::integer ? row.columnInt64(column) : 0;
}

// Whether one source's words are read from the overview's narrow copy: a
// source without a name takes the rows without one too, which the copy leaves out.
bool readsOverviewWords(Connection& db, const std::string& inputSourceId) {
    return !inputSourceId.empty() && overview_words::ready(db);
}

// A burst's word count, as a column of `b`: kept per burst beside the
// overview's copy of the words (`narrow`), or counted under `scope` (whose
// argument then follows the burst filter's) on the words' time index, which
// holds every column it tests. Only the peak reads it, and only of bursts of
// 15 s or more: shorter ones count nothing.
std::string burstWordCount(bool narrow, const query_conventions::InputSourceScope& scope) {
    const std::string count =
        narrow ? "COALESCE((SELECT c.words FROM overview_burst_words c WHERE c.burst_id = b.id), 0)"
               : "(SELECT COUNT(*) FROM word_events we WHERE " + scope.clause +
                     " AND we.timestamp >= b.start_ts AND we.timestamp <= b.end_ts)";
    return "CASE WHEN b.end_ts - b.start_ts >= 15000 THEN " + count + " ELSE 0 END";
}

// Whether SQLite's local day of every instant of `window` is `dayKey`: both
// ends fall on it at one UTC offset, so no clock change lies between them.
// Then the day test per word adds nothing to the window's.
bool localDayIsUniform(Connection& db, const std::string& dayKey, const LocalDayWindow& window) {
    auto statement = db.prepare(
        "SELECT strftime('%Y-%m-%d', ?1 / 1000, 'unixepoch', 'localtime') = ?3\n"
        " AND strftime('%Y-%m-%d', (?2 - 1) / 1000, 'unixepoch', 'localtime') = ?3\n"
        " AND CAST(strftime('%s', ?1 / 1000, 'unixepoch', 'localtime') AS INTEGER) - ?1 / 1000 =\n"
        "     CAST(strftime('%s', (?2 - 1) / 1000, 'unixepoch', 'localtime') AS INTEGER) - (?2 - 1) / 1000");
    statement.bind(1, window.startMs);
    statement.bind(2, window.endMs);
    statement.bind(3, dayKey);
    return statement.step() && overviewInteger(statement, 0) == 1;
}

// The largest id of `table`'s rows that `scope` (one argument) selects, 0
// without any. The source's index holds the ids after its time, so MAX(id)
// over it walks every row of the source (seconds on years of words); the
// newest rows, walked from the last id down, normally hold the source's
// last one at once. Only when the newest few thousand hold none does it
// read them all.
std::int64_t lastIdOfSource(Connection& db, const std::string& table, const std::string& scope,
                            const std::string& argument) {
    auto newest = db.prepare("SELECT MAX(id) FROM (SELECT id, input_source_id FROM " + table +
                             " ORDER BY id DESC LIMIT 5000) WHERE " + scope);
    newest.bind(1, argument);
    if (newest.step() && !newest.isNull(0)) return newest.columnInt64(0);
    return db.fetchOne<std::optional<std::int64_t>>("SELECT COALESCE(MAX(id), 0) FROM " + table + " WHERE " + scope,
                                                    argument)
        .value_or(std::nullopt)
        .value_or(0);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick::overview_source_queries {

void setCorrectionCostProvider(CorrectionCostProvider provider) {
    std::lock_guard lock(correctionCostMutex);
    installedCorrectionCostProvider() = std::move(provider);
}

CorrectionCostProvider correctionCostProvider() {
    std::lock_guard lock(correctionCostMutex);
    return installedCorrectionCostProvider();
}

void setCorrectionCostPartsProvider(CorrectionCostPartsProvider provider) {
    std::lock_guard lock(correctionCostMutex);
    installedCorrectionCostPartsProvider() = std::move(provider);
}

CorrectionCostPartsProvider correctionCostPartsProvider() {
    std::lock_guard lock(correctionCostMutex);
    return installedCorrectionCostPartsProvider();
}

std::string fetchExcludedAppsChecksum(Connection& db) {
    auto statement = db.prepare("SELECT app_bundle_id FROM excluded_apps ORDER BY app_bundle_id ASC");
    std::string joined;
    bool first = true;
    while (statement.step()) {
        if (!first) joined += '\n';
        first = false;
        if (statement.columnType(0) == Statement::ValueType::text) joined += statement.columnText(0);
    }
    return OverviewProjectionSnapshotCodec::checksum(joined);
}

OverviewSourceWatermarks fetchOverviewSourceWatermarks(Connection& db, const std::string& inputSourceId) {
    const auto scope = query_conventions::inputSourceScopeClause(inputSourceId);
    OverviewSourceWatermarks marks;
    marks.lastWordEventId = lastIdOfSource(db, "word_events", scope.clause, scope.argument);
    marks.lastTypingBurstId = lastIdOfSource(db, "typing_bursts", "input_source_id = ?", inputSourceId);
    {
        auto statement = db.prepare("SELECT MAX(date) FROM daily_stats WHERE input_source_id = ?");
        statement.bind(1, inputSourceId);
        if (statement.step() && statement.columnType(0) == Statement::ValueType::text) {
            marks.lastDailyStatDate = statement.columnText(0);
        }
    }
    marks.excludedAppsChecksum = fetchExcludedAppsChecksum(db);
    return marks;
}

std::vector<std::string> fetchOverviewSourceDays(Connection& db, const std::string& inputSourceId) {
    return fetchOverviewSourceDaysFrom(db, inputSourceId, std::nullopt);
}

std::vector<std::string> fetchChangedOverviewDays(Connection& db, const std::string& inputSourceId,
                                                  const OverviewProjectionMetaRecord& meta) {
    std::set<std::string> days;
    if (meta.lastWordEventId < 1) {
        const auto all = fetchOverviewSourceDays(db, inputSourceId);
        days.insert(all.begin(), all.end());
    } else {
        const auto scope = query_conventions::inputSourceScopeClause(inputSourceId);
        collectDayKeys(db,
                       std::string("SELECT DISTINCT ") + kOverviewLocalDay + " FROM word_events WHERE " + scope.clause +
                           " AND id > ? AND " + query_conventions::passiveWordEventPredicate(),
                       {scope.argument}, days, meta.lastWordEventId);
    }
    if (meta.lastTypingBurstId >= 1) {
        // The new bursts by id: the source's index, or the dates' index the
        // planner takes for DISTINCT, would read all of them.
        collectDayKeys(db, "SELECT DISTINCT +date FROM typing_bursts WHERE +input_source_id = ? AND id > ?",
                       {inputSourceId}, days, meta.lastTypingBurstId);
    }
    if (meta.lastDailyStatDate) {
        collectDayKeys(db, "SELECT DISTINCT date FROM daily_stats WHERE input_source_id = ? AND date > ?",
                       {inputSourceId, *meta.lastDailyStatDate}, days);
    }
    return {days.begin(), days.end()};
}

std::optional<OverviewProjectionDayRow> computeOverviewDayRow(Connection& db, const std::string& inputSourceId,
                                                              const std::string& dayKey) {
    const auto window = localDayWindow(dayKey);
    if (!window) return std::nullopt;  // only stored day keys come here; anything else has no day

    const auto stat = fetchRecord<DailyStat>(db, "SELECT * FROM daily_stats WHERE input_source_id = ? AND date = ?",
                                             inputSourceId, dayKey);

    const auto wordScope = query_conventions::inputSourceScopeClause(inputSourceId, std::string("we"));
    const bool narrow = readsOverviewWords(db, inputSourceId);
    const std::string burstSql =
        "WITH scoped_bursts AS (\n"
        " SELECT id, start_ts, end_ts, char_count, wpm FROM typing_bursts WHERE input_source_id = ? AND date = ?\n"
        "), burst_word_counts AS (\n"
        " SELECT b.id, b.start_ts, b.end_ts, b.char_count, b.wpm, " + burstWordCount(narrow, wordScope) +
        " AS word_count\n"
        " FROM scoped_bursts b\n"
        ")\n"
        "SELECT COALESCE(SUM(wpm * char_count), 0.0) AS weighted_wpm_numerator,\n"
        " COALESCE(SUM(char_count * 1.0), 0.0) AS weighted_wpm_denominator,\n"
        " COALESCE(MAX(CASE WHEN (end_ts - start_ts) >= 15000 AND word_count > 0\n"
        "  THEN MIN(CAST(word_count AS REAL) / NULLIF((end_ts - start_ts) / 60000.0, 0), 250.0) END), 0.0)"
        " AS peak_burst_wpm,\n"
        " COUNT(*) AS burst_count\n"
        "FROM burst_word_counts";
    double numerator = 0, denominator = 0, peak = 0;
    std::int64_t burstCount = 0;
    {
        auto statement = db.prepare(burstSql);
        bindTexts(statement, {inputSourceId, dayKey});
        if (!narrow) statement.bind(3, wordScope.argument);
        if (statement.step()) {
            numerator = query_conventions::lenientDouble(statement, 0);
            denominator = query_conventions::lenientDouble(statement, 1);
            peak = statement.columnType(2) == Statement::ValueType::real ? statement.columnDouble(2) : 0.0;
            burstCount = overviewInteger(statement, 3);
        }
    }

    std::optional<CorrectionCost> cost;
    {
        CorrectionCostProvider provider;
        {
            std::lock_guard lock(correctionCostMutex);
            provider = installedCorrectionCostProvider();
        }
        if (provider) cost = provider(db, window->startMs, window->endMs, 10, inputSourceId, true);
    }

    // Whether the day holds a passive word: asked only of a day without stats
    // or bursts, and answered by the first one (a count reads every word of
    // the day, tens of milliseconds on a busy one).
    const auto holdsPassiveWord = [&] {
        const auto scope = query_conventions::inputSourceScopeClause(inputSourceId);
        auto statement = db.prepare("SELECT EXISTS (SELECT 1 FROM word_events WHERE " + scope.clause +
                                    " AND timestamp >= ? AND timestamp < ? AND " +
                                    query_conventions::passiveWordEventPredicate() + ")");
        statement.bind(1, scope.argument);
        statement.bind(2, window->startMs);
        statement.bind(3, window->endMs);
        return statement.step() && overviewInteger(statement, 0) == 1;
    };

    OverviewProjectionDayRow row;
    if (stat) {
        row.totalWords = stat->totalWords;
        row.correctWords = stat->correctWords;
        row.misspelledWords = stat->misspelledWords.value_or(0);
        row.totalKeystrokes = stat->totalKeystrokes.value_or(0);
        row.correctionKeystrokes = stat->correctionKeystrokes.value_or(0);
        row.backspaceCount = stat->backspaceCount.value_or(0);
    } else if (burstCount < 1 && !holdsPassiveWord()) {
        return std::nullopt;
    }
    row.inputSourceId = inputSourceId;
    row.date = dayKey;
    row.weightedWpmNumerator = numerator;
    row.weightedWpmDenominator = denominator;
    row.peakBurstWpm = peak;
    row.burstCount = burstCount;
    if (cost) {
        row.correctionDeltaMs = static_cast<std::int64_t>(std::trunc(cost->totalDeltaMs));
        row.cleanTypingMs = static_cast<std::int64_t>(std::trunc(std::max(0.0, cost->totalTypingMs - cost->totalDeltaMs)));
        row.correctedWordCount = cost->correctedWordCount;
    }
    return row;
}

std::vector<OverviewProjectionAppDayRow> computeOverviewAppDayRows(Connection& db, const std::string& inputSourceId,
                                                                   const std::string& dayKey,
                                                                   const std::set<std::string>& excludedBundleIds) {
    const auto window = localDayWindow(dayKey);
    if (!window) return {};
    const bool narrow = readsOverviewWords(db, inputSourceId);
    const auto scope = query_conventions::inputSourceScopeClause(inputSourceId, std::string("we"));
    // The copy's reads test the day per word only where the window itself
    // does not settle it (a clock change).
    const bool testsDayPerWord = !narrow || !localDayIsUniform(db, dayKey, *window);
    using Argument = std::variant<std::string, std::int64_t>;
    // The time range lets the index find the day's words; the day key test
    // keeps the rows exactly those of the day as SQLite counts it. Inside a
    // burst the burst's own range finds them (the day's range is written so
    // that no index takes it), bursts first.
    const auto filterOf = [&](bool inBurst) {
        const std::string ts = inBurst ? "+we.timestamp" : "we.timestamp";
        std::string filter = narrow ? "we.input_source_id = ? AND we.passive = 1"
                                    : scope.clause + " AND " + query_conventions::passiveWordEventPredicate("we");
        filter += " AND we.app_bundle_id IS NOT NULL AND we.app_bundle_id != ''"
                  " AND " + ts + " >= ? AND " + ts + " < ?";
        std::vector<Argument> args{scope.argument, window->startMs, window->endMs};
        if (testsDayPerWord) {
            filter += " AND strftime('%Y-%m-%d', we.timestamp / 1000, 'unixepoch', 'localtime') = ?";
            args.push_back(dayKey);
        }
        if (!excludedBundleIds.empty()) {
            std::string placeholders;
            for (const auto& id : excludedBundleIds) {  // a std::set iterates in ascending order
                placeholders += placeholders.empty() ? "?" : ",?";
                args.push_back(id);
            }
            filter += " AND we.app_bundle_id NOT IN (" + placeholders + ")";
        }
        return std::pair{filter, args};
    };
    const auto [filter, filterArgs] = filterOf(false);
    const auto [burstFilter, burstFilterArgs] = filterOf(narrow);
    const std::string words = narrow ? "overview_words" : "word_events";
    const std::string clean = narrow ? "we.clean"
                                     : "CASE WHEN we.was_corrected = 0 AND COALESCE(we.was_misspelled, 0) = 0"
                                       " THEN 1 ELSE 0 END";
    const std::string length = narrow ? "we.word_length" : "LENGTH(we.final_word)";
    const std::string burstJoin = narrow ? "typing_bursts b CROSS JOIN " : "typing_bursts b JOIN ";

    const std::string sql =
        "WITH word_stats AS (\n"
        " SELECT we.app_bundle_id, COUNT(*) AS word_count, SUM(" + clean + ") AS clean_word_count\n"
        " FROM " + words + " we WHERE " + filter +
        "\n GROUP BY we.app_bundle_id\n"
        "), burst_contrib AS (\n"
        " SELECT per_app.app_bundle_id, SUM(b.wpm * per_app.app_chars) AS weighted_wpm_numerator,\n"
        "  SUM(per_app.app_chars * 1.0) AS weighted_wpm_denominator\n"
        " FROM typing_bursts b JOIN (\n"
        "  SELECT b.id AS burst_id, we.app_bundle_id, SUM(" + length + ") AS app_chars\n"
        "  FROM " + burstJoin + words + " we ON we.timestamp >= b.start_ts AND we.timestamp <= b.end_ts AND " +
        scope.clause + "\n  WHERE b.input_source_id = ? AND b.date = ? AND " + burstFilter +
        "\n  GROUP BY b.id, we.app_bundle_id\n"
        " ) per_app ON per_app.burst_id = b.id\n"
        " WHERE b.input_source_id = ? AND b.date = ?\n"
        " GROUP BY per_app.app_bundle_id\n"
        ")\n"
        "SELECT ws.app_bundle_id, ws.word_count, ws.clean_word_count,\n"
        " COALESCE(bc.weighted_wpm_numerator, 0) AS weighted_wpm_numerator,\n"
        " COALESCE(bc.weighted_wpm_denominator, 0) AS weighted_wpm_denominator\n"
        "FROM word_stats ws LEFT JOIN burst_contrib bc ON bc.app_bundle_id = ws.app_bundle_id\n"
        "ORDER BY ws.word_count DESC";

    std::vector<Argument> args = filterArgs;
    args.push_back(scope.argument);
    args.push_back(inputSourceId);
    args.push_back(dayKey);
    args.insert(args.end(), burstFilterArgs.begin(), burstFilterArgs.end());
    args.push_back(inputSourceId);
    args.push_back(dayKey);

    auto statement = db.prepare(sql);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::visit([&](const auto& value) { statement.bind(static_cast<int>(i) + 1, value); }, args[i]);
    }
    std::vector<OverviewProjectionAppDayRow> rows;
    while (statement.step()) {
        if (statement.columnType(0) != Statement::ValueType::text) continue;
        OverviewProjectionAppDayRow row;
        row.inputSourceId = inputSourceId;
        row.date = dayKey;
        row.appBundleId = statement.columnText(0);
        row.wordCount = overviewInteger(statement, 1);
        row.cleanWordCount = overviewInteger(statement, 2);
        row.weightedWpmNumerator = query_conventions::lenientDouble(statement, 3);
        row.weightedWpmDenominator = query_conventions::lenientDouble(statement, 4);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tarnwick::overview_source_queries

namespace tarnwick {

std::vector<std::string> fetchOverviewSourceDaysFrom(Connection& db, const std::string& inputSourceId,
                                                     const std::optional<std::string>& firstDayKey) {
    return fetchOverviewSourceDaysBetween(db, inputSourceId, firstDayKey, std::nullopt);
}

std::vector<std::string> fetchOverviewSourceDaysBetween(Connection& db, const std::string& inputSourceId,
                                                        const std::optional<std::string>& firstDayKey,
                                                        const std::optional<std::string>& untilDayKey) {
    std::optional<std::int64_t> fromMs, untilMs;
    if (firstDayKey) {
        const auto window = localDayWindow(*firstDayKey);
        if (!window) return {};
        fromMs = window->startMs;
    }
    if (untilDayKey) {
        const auto window = localDayWindow(*untilDayKey);
        if (!window) return {};
        untilMs = window->startMs;
    }
    const std::string from = firstDayKey ? *firstDayKey : std::string();
    // No end: a key after every date.
    const std::string until = untilDayKey ? *untilDayKey : std::string("~");
    std::set<std::string> days;
    collectDayKeys(db, "SELECT DISTINCT date FROM daily_stats WHERE input_source_id = ? AND date >= ? AND date < ?",
                   {inputSourceId, from, until}, days);
    // A source's burst days one index seek each, from one day to the next:
    // DISTINCT walks every burst of the source (a few hundred thousand in years).
    collectDayKeys(db,
                   "WITH RECURSIVE burst_days(date) AS (\n"
                   " SELECT MIN(date) FROM typing_bursts WHERE input_source_id = ?1 AND date >= ?2 AND date < ?3\n"
                   " UNION ALL\n"
                   " SELECT (SELECT MIN(b.date) FROM typing_bursts b WHERE b.input_source_id = ?1 AND b.date > d.date\n"
                   "  AND b.date < ?3)\n"
                   " FROM burst_days d WHERE d.date IS NOT NULL\n"
                   ")\nSELECT date FROM burst_days WHERE date IS NOT NULL",
                   {inputSourceId, from, until}, days);
    // Rows without a source are sought apart: an OR of the two would sort every
    // later row at each step.
    const auto addDays = [&](const std::string& sourceCondition, const std::vector<std::string>& arguments) {
        for (auto& day : query_conventions::fetchLocalDaysOfWordEvents(
                 db, sourceCondition + " AND " + query_conventions::passiveWordEventPredicate(), arguments, fromMs,
                 untilMs)) {
            if (!day.empty() && day >= from && day < until) days.insert(std::move(day));
        }
    };
    addDays("input_source_id = ?", {inputSourceId});
    if (inputSourceId.empty()) addDays("input_source_id IS NULL", {});
    return {days.begin(), days.end()};
}

std::optional<std::string> fetchOverviewSourceFirstStatDay(Connection& db, const std::string& inputSourceId) {
    auto statement = db.prepare(
        "SELECT MIN(d) FROM (SELECT MIN(date) AS d FROM daily_stats WHERE input_source_id = ?1\n"
        " UNION ALL SELECT MIN(date) FROM typing_bursts WHERE input_source_id = ?1)");
    statement.bind(1, inputSourceId);
    if (!statement.step() || statement.columnType(0) != Statement::ValueType::text) return std::nullopt;
    return statement.columnText(0);
}

std::optional<std::pair<std::string, std::string>> fetchOverviewWordDayBounds(Connection& db,
                                                                              const std::string& inputSourceId) {
    auto statement = db.prepare(
        "SELECT (SELECT date(timestamp / 1000, 'unixepoch', 'localtime') FROM overview_words"
        " WHERE input_source_id = ?1 ORDER BY timestamp ASC LIMIT 1),\n"
        " (SELECT date(timestamp / 1000, 'unixepoch', 'localtime') FROM overview_words"
        " WHERE input_source_id = ?1 ORDER BY timestamp DESC LIMIT 1)");
    statement.bind(1, inputSourceId);
    if (!statement.step() || statement.columnType(0) != Statement::ValueType::text ||
        statement.columnType(1) != Statement::ValueType::text) {
        return std::nullopt;
    }
    return std::pair{statement.columnText(0), statement.columnText(1)};
}

OverviewHistoryMarks fetchOverviewHistoryMarks(Connection& db) {
    OverviewHistoryMarks marks;
    auto burst = db.prepare("SELECT id, start_ts FROM typing_bursts ORDER BY id DESC LIMIT 1");
    if (burst.step()) {
        marks.burstId = overviewInteger(burst, 0);
        marks.burstStartMs = overviewInteger(burst, 1);
    }
    auto word = db.prepare("SELECT id, timestamp FROM word_events ORDER BY id DESC LIMIT 1");
    if (word.step()) {
        marks.wordEventId = overviewInteger(word, 0);
        marks.wordTimestampMs = overviewInteger(word, 1);
    }
    return marks;
}

bool overviewHistoryMarksHold(Connection& db, const OverviewHistoryMarks& marks) {
    const auto same = [&](const char* sql, std::int64_t id, std::int64_t instant) {
        if (id < 1) return true;
        return db.fetchOne<std::int64_t>(sql, id).value_or(instant + 1) == instant;
    };
    return same("SELECT start_ts FROM typing_bursts WHERE id = ?", marks.burstId, marks.burstStartMs) &&
           same("SELECT timestamp FROM word_events WHERE id = ?", marks.wordEventId, marks.wordTimestampMs);
}

bool overviewHistoryChangedSince(Connection& db, const OverviewHistoryMarks& marks, const std::string& firstDayKey) {
    const auto window = localDayWindow(firstDayKey);
    if (!window) return true;
    if (!overviewHistoryMarksHold(db, marks)) return true;
    // Only the rows after the marks are walked (the unary plus keeps the
    // planner off the date and time indexes). A word counts in a burst of an
    // earlier day while the longest burst reaches it.
    const bool burst = db.fetchOne<std::int64_t>(
                             "SELECT EXISTS (SELECT 1 FROM typing_bursts WHERE id > ? AND +date < ?)", marks.burstId,
                             firstDayKey)
                           .value_or(1) != 0;
    if (burst) return true;
    const auto longest =
        db.fetchOne<std::int64_t>("SELECT longest_ms FROM overview_burst_bound WHERE id = 1").value_or(0);
    return db.fetchOne<std::int64_t>("SELECT EXISTS (SELECT 1 FROM word_events WHERE id > ? AND +timestamp <= ?)",
                                     marks.wordEventId, window->startMs + std::max<std::int64_t>(longest, 0))
               .value_or(1) != 0;
}

std::vector<OverviewProjectionDayRow> fetchOverviewBurstDayRows(Connection& db, const std::string& inputSourceId,
                                                                const std::optional<std::string>& firstDayKey,
                                                                const std::optional<std::string>& lastDayKey) {
    const auto wordScope = query_conventions::inputSourceScopeClause(inputSourceId, std::string("we"));
    const bool narrow = readsOverviewWords(db, inputSourceId);
    std::string burstFilter = "input_source_id = ?";
    std::vector<std::string> burstArgs{inputSourceId};
    if (firstDayKey) {
        burstFilter += " AND date >= ?";
        burstArgs.push_back(*firstDayKey);
    }
    if (lastDayKey) {
        burstFilter += " AND date <= ?";
        burstArgs.push_back(*lastDayKey);
    }
    // The statement of `computeOverviewDayRow`, grouped by day.
    const std::string sql =
        "WITH scoped_bursts AS (\n"
        " SELECT id, date, start_ts, end_ts, char_count, wpm FROM typing_bursts WHERE " +
        burstFilter +
        "\n), burst_word_counts AS (\n"
        " SELECT b.id, b.date, b.start_ts, b.end_ts, b.char_count, b.wpm, " + burstWordCount(narrow, wordScope) +
        " AS word_count\n"
        " FROM scoped_bursts b\n"
        ")\n"
        "SELECT date, COALESCE(SUM(wpm * char_count), 0.0) AS weighted_wpm_numerator,\n"
        " COALESCE(SUM(char_count * 1.0), 0.0) AS weighted_wpm_denominator,\n"
        " COALESCE(MAX(CASE WHEN (end_ts - start_ts) >= 15000 AND word_count > 0\n"
        "  THEN MIN(CAST(word_count AS REAL) / NULLIF((end_ts - start_ts) / 60000.0, 0), 250.0) END), 0.0)"
        " AS peak_burst_wpm,\n"
        " COUNT(*) AS burst_count\n"
        "FROM burst_word_counts GROUP BY date ORDER BY date ASC";
    auto statement = db.prepare(sql);
    bindTexts(statement, burstArgs);
    if (!narrow) statement.bind(static_cast<int>(burstArgs.size()) + 1, wordScope.argument);
    std::vector<OverviewProjectionDayRow> rows;
    while (statement.step()) {
        if (statement.columnType(0) != Statement::ValueType::text) continue;
        OverviewProjectionDayRow row;
        row.date = statement.columnText(0);
        if (row.date.empty() || !localDayWindow(row.date)) continue;  // no day, as day by day
        row.inputSourceId = inputSourceId;
        row.weightedWpmNumerator = query_conventions::lenientDouble(statement, 1);
        row.weightedWpmDenominator = query_conventions::lenientDouble(statement, 2);
        row.peakBurstWpm = statement.columnType(3) == Statement::ValueType::real ? statement.columnDouble(3) : 0.0;
        row.burstCount = overviewInteger(statement, 4);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<OverviewProjectionAppDayRow> fetchOverviewAppDayRows(Connection& db, const std::string& inputSourceId,
                                                                 const std::vector<std::string>& dayKeys,
                                                                 const std::set<std::string>& excludedBundleIds) {
    std::vector<std::string> days;  // each day once
    std::set<std::string> seen;
    for (const auto& day : dayKeys) {
        if (seen.insert(day).second) days.push_back(day);
    }
    std::vector<OverviewProjectionAppDayRow> rows;
    if (!readsOverviewWords(db, inputSourceId)) {
        for (const auto& day : days) {
            auto dayRows =
                overview_source_queries::computeOverviewAppDayRows(db, inputSourceId, day, excludedBundleIds);
            rows.insert(rows.end(), std::make_move_iterator(dayRows.begin()), std::make_move_iterator(dayRows.end()));
        }
        return rows;
    }
    // The days as a table of their windows; a word belongs to a day when its
    // window holds it and, on a clock change day, SQLite's local day is the
    // day's (the test `computeOverviewAppDayRows` makes per word). The table
    // is made once, not worked out again for each word.
    using Argument = std::variant<std::string, std::int64_t>;
    std::vector<Argument> dayArgs;
    std::string values;
    for (const auto& day : days) {
        const auto window = localDayWindow(day);
        if (!window) continue;
        values += values.empty() ? "(?, ?, ?)" : ", (?, ?, ?)";
        dayArgs.insert(dayArgs.end(), {day, window->startMs, window->endMs});
    }
    if (values.empty()) return rows;
    std::string excluded;
    for (std::size_t i = 0; i < excludedBundleIds.size(); ++i) excluded += excluded.empty() ? "?" : ",?";
    const auto filter = [&](const std::string& ts) {
        return "we.passive = 1 AND we.app_bundle_id IS NOT NULL AND we.app_bundle_id != ''"
               " AND " + ts + " >= d.start_ms AND " + ts + " < d.end_ms"
               " AND (d.uniform OR strftime('%Y-%m-%d', we.timestamp / 1000, 'unixepoch', 'localtime') = d.day)" +
               (excluded.empty() ? std::string() : " AND we.app_bundle_id NOT IN (" + excluded + ")");
    };
    const std::string sql =
        "WITH day_windows(day, start_ms, end_ms) AS (VALUES " + values + "\n"
        "), days AS MATERIALIZED (\n"
        " SELECT day, start_ms, end_ms,\n"
        "  strftime('%Y-%m-%d', start_ms / 1000, 'unixepoch', 'localtime') = day\n"
        "  AND strftime('%Y-%m-%d', (end_ms - 1) / 1000, 'unixepoch', 'localtime') = day\n"
        "  AND CAST(strftime('%s', start_ms / 1000, 'unixepoch', 'localtime') AS INTEGER) - start_ms / 1000 =\n"
        "      CAST(strftime('%s', (end_ms - 1) / 1000, 'unixepoch', 'localtime') AS INTEGER) - (end_ms - 1) / 1000"
        " AS uniform\n"
        " FROM day_windows\n"
        // A day whose window holds whole quarter hours sums them.
        "), word_stats AS (\n"
        " SELECT d.day, q.app_bundle_id, SUM(q.words) AS word_count, SUM(q.clean_words) AS clean_word_count\n"
        " FROM days d CROSS JOIN overview_app_quarters q ON q.input_source_id = ?"
        " AND q.quarter >= d.start_ms / 900000 AND q.quarter < d.end_ms / 900000\n"
        " WHERE d.uniform AND d.start_ms % 900000 = 0 AND d.end_ms % 900000 = 0" +
        (excluded.empty() ? std::string() : " AND q.app_bundle_id NOT IN (" + excluded + ")") + "\n"
        " GROUP BY d.day, q.app_bundle_id\n"
        " UNION ALL\n"
        " SELECT d.day, we.app_bundle_id, COUNT(*) AS word_count, SUM(we.clean) AS clean_word_count\n"
        " FROM days d CROSS JOIN overview_words we ON we.input_source_id = ? AND we.timestamp >= d.start_ms"
        " AND we.timestamp < d.end_ms\n"
        " WHERE NOT (d.uniform AND d.start_ms % 900000 = 0 AND d.end_ms % 900000 = 0) AND " + filter("we.timestamp") +
        "\n GROUP BY d.day, we.app_bundle_id\n"
        // The bursts' shares the same way: per quarter hour, or per word. The
        // day's bursts are found on their day index; left to itself the
        // planner builds a temporary index over every burst instead.
        "), per_app AS (\n"
        " SELECT d.day, b.id AS burst_id, b.wpm, s.app_bundle_id, SUM(s.chars) AS app_chars\n"
        " FROM days d CROSS JOIN typing_bursts b INDEXED BY idx_typing_bursts_source_date_start_end\n"
        "  CROSS JOIN overview_burst_app_quarters s\n"
        "  ON b.input_source_id = ? AND b.date = d.day AND s.burst_id = b.id\n"
        "  AND s.quarter >= d.start_ms / 900000 AND s.quarter < d.end_ms / 900000\n"
        " WHERE d.uniform AND d.start_ms % 900000 = 0 AND d.end_ms % 900000 = 0" +
        (excluded.empty() ? std::string() : " AND s.app_bundle_id NOT IN (" + excluded + ")") + "\n"
        " GROUP BY d.day, b.id, s.app_bundle_id\n"
        " UNION ALL\n"
        " SELECT d.day, b.id AS burst_id, b.wpm, we.app_bundle_id, SUM(we.word_length) AS app_chars\n"
        " FROM days d CROSS JOIN typing_bursts b INDEXED BY idx_typing_bursts_source_date_start_end\n"
        "  CROSS JOIN overview_words we\n"
        "  ON b.input_source_id = ? AND b.date = d.day AND we.input_source_id = ?"
        " AND we.timestamp >= b.start_ts AND we.timestamp <= b.end_ts\n"
        " WHERE NOT (d.uniform AND d.start_ms % 900000 = 0 AND d.end_ms % 900000 = 0) AND " +
        filter("+we.timestamp") + "\n"
        " GROUP BY d.day, b.id, we.app_bundle_id\n"
        "), burst_contrib AS (\n"
        " SELECT day, app_bundle_id, SUM(wpm * app_chars) AS weighted_wpm_numerator,\n"
        "  SUM(app_chars * 1.0) AS weighted_wpm_denominator\n"
        " FROM per_app GROUP BY day, app_bundle_id\n"
        ")\n"
        "SELECT ws.day, ws.app_bundle_id, ws.word_count, ws.clean_word_count,\n"
        " COALESCE(bc.weighted_wpm_numerator, 0), COALESCE(bc.weighted_wpm_denominator, 0)\n"
        "FROM word_stats ws LEFT JOIN burst_contrib bc ON bc.day = ws.day AND bc.app_bundle_id = ws.app_bundle_id\n"
        "ORDER BY ws.day, ws.word_count DESC";
    std::vector<Argument> args = dayArgs;
    for (int part = 0; part < 2; ++part) {  // the quarter hours', then the words'
        args.push_back(inputSourceId);
        args.insert(args.end(), excludedBundleIds.begin(), excludedBundleIds.end());
    }
    args.push_back(inputSourceId);  // the bursts' shares per quarter hour
    args.insert(args.end(), excludedBundleIds.begin(), excludedBundleIds.end());
    args.push_back(inputSourceId);  // and per word
    args.push_back(inputSourceId);
    args.insert(args.end(), excludedBundleIds.begin(), excludedBundleIds.end());
    auto statement = db.prepare(sql);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::visit([&](const auto& value) { statement.bind(static_cast<int>(i) + 1, value); }, args[i]);
    }
    std::map<std::string, std::vector<OverviewProjectionAppDayRow>> byDay;
    while (statement.step()) {
        if (statement.columnType(1) != Statement::ValueType::text) continue;
        OverviewProjectionAppDayRow row;
        row.inputSourceId = inputSourceId;
        row.date = statement.columnText(0);
        row.appBundleId = statement.columnText(1);
        row.wordCount = overviewInteger(statement, 2);
        row.cleanWordCount = overviewInteger(statement, 3);
        row.weightedWpmNumerator = query_conventions::lenientDouble(statement, 4);
        row.weightedWpmDenominator = query_conventions::lenientDouble(statement, 5);
        byDay[row.date].push_back(std::move(row));
    }
    for (const auto& day : days) {
        auto& dayRows = byDay[day];
        rows.insert(rows.end(), std::make_move_iterator(dayRows.begin()), std::make_move_iterator(dayRows.end()));
    }
    return rows;
}

}  // namespace tarnwick
