#include "models/queries/WeeklyReportQueries.hpp"

#include <algorithm>
#include <unordered_map>

#include "models/DatabaseManager.hpp"
#include "models/db/Statement.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::weekly_report_queries {

void upsertWeeklyReport(const WeeklyReport& report, Connection& connection) {
    connection.run(
        "INSERT INTO weekly_reports (week_start_date, input_source_id, report_data, generated_at) "
        "VALUES (?, ?, ?, ?) "
        "ON CONFLICT(week_start_date, input_source_id) DO UPDATE SET "
        "report_data = excluded.report_data, generated_at = excluded.generated_at",
        report.weekStartDate, report.inputSourceId, report.reportData, report.generatedAt);
}

void saveWeeklyReport(DatabaseManager& manager, const WeeklyReport& report) {
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { upsertWeeklyReport(report, writer); });
    });
}

std::optional<WeeklyReport> fetchWeeklyReport(DatabaseManager& manager, const std::string& weekStartDate,
                                              const std::string& inputSourceId) {
    return manager.scheduledRead(
        "database_manager_weekly_reports.fetch_weekly_report", [weekStartDate, inputSourceId](Connection& reader) {
            return fetchRecord<WeeklyReport>(
                reader, "SELECT * FROM weekly_reports WHERE week_start_date = ? AND input_source_id = ? LIMIT 1",
                weekStartDate, inputSourceId);
        });
}

std::optional<WeeklyReport> fetchPreviousWeeklyReport(DatabaseManager& manager, const std::string& weekStartDate,
                                                      const std::string& inputSourceId) {
    return manager.scheduledRead("database_manager_weekly_reports.fetch_previous_weekly_report",
                                 [weekStartDate, inputSourceId](Connection& reader) {
                                     return fetchRecord<WeeklyReport>(
                                         reader,
                                         "SELECT * FROM weekly_reports WHERE input_source_id = ? "
                                         "AND week_start_date < ? ORDER BY week_start_date DESC LIMIT 1",
                                         inputSourceId, weekStartDate);
                                 });
}

std::vector<std::string> fetchReportInputSources(std::int64_t sinceMs, Connection& connection) {
    const std::string sql =
        "SELECT DISTINCT input_source_id FROM word_events "
        "WHERE timestamp >= ? AND timestamp >= ? AND input_source_id IS NOT NULL AND input_source_id <> '' AND " +
        query_conventions::passiveWordEventPredicate() +
        " UNION "
        "SELECT DISTINCT input_source_id FROM typing_bursts "
        "WHERE start_ts >= ? AND start_ts >= ? AND input_source_id IS NOT NULL AND input_source_id <> '' "
        "ORDER BY input_source_id";
    return connection.fetchColumn<std::string>(sql, sinceMs, kReportInputSourceFloorMs, sinceMs,
                                               kReportInputSourceFloorMs);
}

// --- the reads of one week's report

namespace {

// The week's rows of a table: its time column inside [start, end) and after
// the data floor, and the source condition when a source is named.
std::string reportWindow(std::string_view column, bool namesSource) {
    std::string clause = std::string(column) + " >= ? AND " + std::string(column) + " < ? AND " +
                         std::string(column) + " >= ?";
    if (namesSource) clause += " AND input_source_id = ?";
    return clause;
}

void bindReportWindow(Statement& statement, const Week& week) {
    statement.bindAll(week.startMs, week.endMs, week.floorMs);
    if (!week.inputSourceId.empty()) statement.bind(4, week.inputSourceId);
}

std::string reportPassiveWords() {
    return query_conventions::passiveWordEventPredicate() + " AND app_bundle_id IS NOT NULL AND app_bundle_id != ''";
}

// The windows of the bursts and the words, each built once for all sources and once for one.
const std::string& burstWindow(const Week& week) {
    static const std::string allSources = reportWindow("start_ts", false);
    static const std::string oneSource = reportWindow("start_ts", true);
    return week.inputSourceId.empty() ? allSources : oneSource;
}

const std::string& wordWindow(const Week& week) {
    static const std::string allSources = reportWindow("timestamp", false) + " AND " + reportPassiveWords();
    static const std::string oneSource = reportWindow("timestamp", true) + " AND " + reportPassiveWords();
    return week.inputSourceId.empty() ? allSources : oneSource;
}

std::int64_t integerOrZero(const Statement& row, int column) {
    return row.isNull(column) ? 0 : row.columnInt64(column);
}

}  // namespace

std::vector<double> burstSpeeds(Connection& db, const Week& week) {
    auto statement = db.prepare("SELECT wpm FROM typing_bursts WHERE " + burstWindow(week) + " ORDER BY wpm ASC");
    bindReportWindow(statement, week);
    std::vector<double> speeds;
    while (statement.step()) {
        if (!statement.isNull(0)) speeds.push_back(statement.columnDouble(0));
    }
    return speeds;
}

BurstCounts burstCounts(Connection& db, const Week& week) {
    auto statement = db.prepare(
        "SELECT COUNT(*), COALESCE(SUM(CASE WHEN wpm >= 50 THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN wpm >= 60 THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN wpm >= 70 THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(wpm * char_count) / NULLIF(SUM(char_count), 0), 0) FROM typing_bursts WHERE " +
        burstWindow(week));
    bindReportWindow(statement, week);
    BurstCounts counts;
    if (statement.step()) {
        counts = {integerOrZero(statement, 0), integerOrZero(statement, 1), integerOrZero(statement, 2),
                  integerOrZero(statement, 3), query_conventions::lenientDouble(statement, 4)};
    }
    return counts;
}

WeekWords weekWords(Connection& db, const Week& week) {
    auto statement = db.prepare(
        "SELECT final_word, was_corrected, COALESCE(was_misspelled, 0), error_types, LOWER(final_word),\n"
        "       was_corrected = 1, was_corrected = 1 OR COALESCE(was_misspelled, 0) = 1\n"
        "FROM word_events WHERE " + wordWindow(week) + " ORDER BY timestamp ASC");
    bindReportWindow(statement, week);
    struct Tally {
        std::int64_t occurrences = 0;
        std::int64_t corrections = 0;
        std::int64_t errors = 0;
    };
    std::unordered_map<std::string, Tally> byWord;
    WeekWords out;
    while (statement.step()) {
        WordRow row;
        row.finalWord = statement.isNull(0) ? std::string() : statement.columnText(0);
        row.wasCorrected = integerOrZero(statement, 1) != 0;
        row.wasMisspelled = integerOrZero(statement, 2) != 0;
        if (!statement.isNull(3)) row.errorTypes = statement.columnText(3);
        out.rows.push_back(std::move(row));

        const std::int64_t corrected = integerOrZero(statement, 5) != 0;
        const std::int64_t error = integerOrZero(statement, 6) != 0;
        out.counts.total += 1;
        out.counts.corrected += corrected;
        if (statement.isNull(4)) continue;  // the column is NOT NULL
        Tally& tally = byWord[std::string(statement.columnTextView(4))];
        tally.occurrences += 1;
        tally.corrections += corrected;
        tally.errors += error;
    }

    // As the words' GROUP BY ranked them: the share of errors, then the most
    // often typed, then by word in byte order.
    struct Ranked {
        const std::string* word;
        Tally tally;
    };
    std::vector<Ranked> ranked;
    for (const auto& [word, tally] : byWord)
        if (tally.errors > 0) ranked.push_back({&word, tally});
    const auto before = [](const Ranked& a, const Ranked& b) {
        const double shareA = static_cast<double>(a.tally.errors) / static_cast<double>(a.tally.occurrences);
        const double shareB = static_cast<double>(b.tally.errors) / static_cast<double>(b.tally.occurrences);
        if (shareA != shareB) return shareA > shareB;
        if (a.tally.occurrences != b.tally.occurrences) return a.tally.occurrences > b.tally.occurrences;
        return *a.word < *b.word;
    };
    const auto places = static_cast<std::ptrdiff_t>(std::min<std::size_t>(ranked.size(), kWeekProblemWords));
    std::partial_sort(ranked.begin(), ranked.begin() + places, ranked.end(), before);
    for (auto it = ranked.begin(); it != ranked.begin() + places; ++it)
        out.problemWords.push_back({*it->word, it->tally.occurrences, it->tally.corrections, it->tally.errors});
    return out;
}

DrillTotals drillTotals(Connection& db, const Week& week) {
    const std::string sessions =
        week.inputSourceId.empty()
            ? "SELECT id, duration_ms, accuracy_pct FROM drill_sessions WHERE timestamp >= ? AND timestamp < ? "
              "AND timestamp >= ?"
            : "SELECT DISTINCT s.id, s.duration_ms, s.accuracy_pct FROM drill_sessions s "
              "JOIN drill_baselines b ON b.drill_session_id = s.id "
              "WHERE s.timestamp >= ? AND s.timestamp < ? AND s.timestamp >= ? AND b.input_source_id = ?";
    auto statement = db.prepare("SELECT COUNT(*), COALESCE(SUM(duration_ms), 0), COALESCE(AVG(accuracy_pct), 0) "
                                "FROM (" + sessions + ")");
    bindReportWindow(statement, week);
    DrillTotals totals;
    if (statement.step()) {
        totals = {integerOrZero(statement, 0), query_conventions::lenientDouble(statement, 1),
                  query_conventions::lenientDouble(statement, 2)};
    }
    return totals;
}

bool transferTestsHaveSourceColumn(Connection& db) {
    const auto columns = db.fetchColumn<std::string>("SELECT name FROM pragma_table_info('transfer_tests')");
    return std::find(columns.begin(), columns.end(), "input_source_id") != columns.end();
}

TransferTestCounts transferTestCounts(Connection& db, const Week& week) {
    auto statement = db.prepare(
        "SELECT COALESCE(SUM(CASE WHEN status = 'resolved_pass' THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN status = 'resolved_fail' THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN status = 'expired' THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN status = 'scheduled' THEN 1 ELSE 0 END), 0) FROM transfer_tests WHERE " +
        reportWindow("scheduled_at_ms", !week.inputSourceId.empty()));
    bindReportWindow(statement, week);
    TransferTestCounts counts;
    if (statement.step()) {
        counts = {integerOrZero(statement, 0), integerOrZero(statement, 1), integerOrZero(statement, 2),
                  integerOrZero(statement, 3)};
    }
    return counts;
}

std::optional<std::string> newestReportWeekStart(Connection& db, const std::string& inputSourceId) {
    return db
        .fetchOne<std::optional<std::string>>(
            "SELECT MAX(week_start_date) FROM weekly_reports WHERE input_source_id = ?", inputSourceId)
        .value_or(std::nullopt);
}

}  // namespace tarnwick::weekly_report_queries
