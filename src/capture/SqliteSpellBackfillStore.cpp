#include "capture/SqliteSpellBackfillStore.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <span>

#include "models/InsightDayTotals.hpp"
#include "models/db/Connection.hpp"
#include "models/db/DatabaseError.hpp"

namespace tarnwick {
namespace {

// Binds texts first, then integers, in placeholder order.
Statement prepareBackfillStatement(Connection& db, const std::string& sql, const std::vector<std::string>& texts,
                                   const std::vector<std::int64_t>& integers = {}) {
    Statement statement = db.prepare(sql);
    int index = 0;
    for (const auto& text : texts) statement.bind(++index, text);
    for (const auto value : integers) statement.bind(++index, value);
    return statement;
}

void runBackfillStatement(Connection& db, const std::string& sql, const std::vector<std::string>& texts = {},
                          const std::vector<std::int64_t>& integers = {}) {
    prepareBackfillStatement(db, sql, texts, integers).run();
}

std::vector<std::string> readBackfillTexts(Connection& db, const std::string& sql,
                                           const std::vector<std::string>& texts,
                                           const std::vector<std::int64_t>& integers = {}) {
    auto statement = prepareBackfillStatement(db, sql, texts, integers);
    std::vector<std::string> out;
    while (statement.step()) {
        if (!statement.isNull(0)) out.push_back(statement.columnText(0));
    }
    return out;
}

// Ends the store's own transaction after a failure, which the caller then
// rethrows: a rollback the engine refuses (it may have rolled back already)
// adds nothing to that failure.
void rollBackBackfill(Connection& db) {
    try {
        db.execute("ROLLBACK");
    } catch (const DatabaseError&) {
        // The failure that led here is the one to report.
    }
}

std::string backfillPlaceholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
    return out;
}

std::string candidateCondition(bool misspelled, std::size_t bundleCount) {
    if (!misspelled) return "was_misspelled = 1\n  AND " + SqliteSpellBackfillStore::passiveEventPredicate();
    return "was_misspelled = 0\n  AND LENGTH(final_word) >= 3\n  AND " + SqliteSpellBackfillStore::passiveEventPredicate() +
           "\n  AND (app_bundle_id IS NULL OR app_bundle_id NOT IN (" + backfillPlaceholders(bundleCount) + "))";
}

std::string candidateCondition(SqliteSpellBackfillStore::Candidates which, std::size_t bundleCount) {
    using Candidates = SqliteSpellBackfillStore::Candidates;
    if (which != Candidates::both) return candidateCondition(which == Candidates::misspelling, bundleCount);
    return "(" + SqliteSpellBackfillStore::passiveEventPredicate() +
           ")\n  AND (was_misspelled = 1 OR (was_misspelled = 0 AND LENGTH(final_word) >= 3\n"
           "    AND (app_bundle_id IS NULL OR app_bundle_id NOT IN (" + backfillPlaceholders(bundleCount) + "))))";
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

// The insight aggregates' correct words of the days and applications, and
// of the days and word lengths, of events whose flag alone just turned over
// (`ids`, one JSON array): a day's rows already aggregated move by the words
// that became or stopped being correct; a day not aggregated yet reads its
// words as they are now when it is.
void moveInsightCorrectWords(Connection& db, const std::string& ids) {
    static const std::string changed =
        "FROM json_each(?1) AS j JOIN word_events AS n ON n.id = j.value\n"
        "  WHERE n.was_corrected = 0 AND n.input_source_id IS NOT NULL";
    static const std::string day = "date(n.timestamp / 1000, 'unixepoch', 'localtime')";
    static const std::string moved = "SUM(CASE WHEN n.was_misspelled = 1 THEN -1 ELSE 1 END)";
    db.run("UPDATE insight_app_daily SET correct_words = correct_words + d.moved\n"
           "FROM (SELECT " + day + " AS day, n.input_source_id AS source, n.app_bundle_id AS app, " + moved +
               " AS moved\n  " + changed +
               " AND n.app_bundle_id IS NOT NULL AND n.app_bundle_id != ''\n  GROUP BY 1, 2, 3) AS d\n"
               "WHERE insight_app_daily.date = d.day AND insight_app_daily.input_source_id = d.source\n"
               "  AND insight_app_daily.app_bundle_id = d.app",
           ids);
    db.run("UPDATE insight_word_length_daily SET correct_words = correct_words + d.moved\n"
           "FROM (SELECT " + day + " AS day, n.input_source_id AS source, " + insightLengthBucketSql("n") +
               " AS bucket, " + moved + " AS moved\n  " + changed +
               " AND LENGTH(n.final_word) >= 3\n  GROUP BY 1, 2, 3) AS d\n"
               "WHERE insight_word_length_daily.date = d.day AND insight_word_length_daily.input_source_id = "
               "d.source\n  AND insight_word_length_daily.length_bucket = d.bucket",
           ids);
}

// Sets or clears the flag of those of `eventIDs` that still qualify; adds
// the days of the events it changed to `days`. The ids go in as one array,
// so that each repair's update is one statement text, prepared once per
// connection: preparing an update of the word events compiles their triggers.
std::int64_t changeFlags(Connection& db, bool misspelled, const std::vector<std::int64_t>& eventIDs,
                         const std::vector<std::string>& excludedBundleIds, std::set<std::string>& days) {
    if (eventIDs.empty()) return 0;
    const auto bundles = misspelled ? excludedBundleIds : std::vector<std::string>();
    // Only the days of events that change: the flag of every other stays.
    auto update = db.cached(std::string("UPDATE word_events SET was_misspelled = ") + (misspelled ? "1" : "0") +
                            "\nWHERE " + candidateCondition(misspelled, bundles.size()) +
                            "\n  AND id IN (SELECT value FROM json_each(?))\n"
                            "RETURNING id, date(timestamp / 1000, 'unixepoch', 'localtime')");
    std::int64_t changed = 0;
    std::vector<std::int64_t> changedIDs;
    // In slices: the statement journal, which an update keeps in memory for
    // its own rollback, grows with the rows and trigger rows it changes.
    for (std::size_t start = 0; start < eventIDs.size(); start += kEventsPerStatement) {
        const std::size_t end = std::min(eventIDs.size(), start + kEventsPerStatement);
        int index = 0;
        for (const auto& bundle : bundles) update->bind(++index, bundle);
        update->bind(++index, idArray(std::span(eventIDs).subspan(start, end - start)));
        changedIDs.clear();
        while (update->step()) {
            changedIDs.push_back(update->columnInt64(0));
            if (!update->isNull(1)) days.insert(update->columnText(1));
        }
        update->reset();
        if (!changedIDs.empty()) moveInsightCorrectWords(db, idArray(changedIDs));
        changed += static_cast<std::int64_t>(changedIDs.size());
    }
    return changed;
}

void recountAndSaveProgress(Connection& db, const std::set<std::string>& days, const std::string& progressKey,
                            std::int64_t progress, std::set<std::string>* recountedDays) {
    for (const auto& day : days) db.run(SqliteSpellBackfillStore::dayRecountSql(), day);
    if (recountedDays) recountedDays->insert(days.begin(), days.end());
    db.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", progressKey, std::to_string(progress));
}

}  // namespace

const std::string& SqliteSpellBackfillStore::passiveEventPredicate() {
    static const std::string predicate =
        "(\n  event_source = 'passive'\n"
        "  OR (event_source = 'legacy' AND classification_source IN ('legacy_detect', 'pipeline_v1'))\n"
        "  OR (event_source IS NULL AND classification_source = 'legacy_detect')\n)\n"
        "AND (app_bundle_id IS NULL OR app_bundle_id != 'com.tarnwick.drill')";
    return predicate;
}

const std::string& SqliteSpellBackfillStore::dayRecountSql() {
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
    return sql;
}

SpellBackfillStore::Page SqliteSpellBackfillStore::readCandidatePage(Connection& db, Candidates which,
                                                                     std::int64_t afterEventID,
                                                                     const std::vector<std::string>& excludedBundleIds,
                                                                     PageBound bound) {
    const auto bundles = which == Candidates::falsePositive ? std::vector<std::string>() : excludedBundleIds;
    const std::string sql = "SELECT id, final_word, date(timestamp / 1000, 'unixepoch', 'localtime'), was_misspelled "
                            "FROM word_events\nWHERE (" +
                            candidateCondition(which, bundles.size()) + ")\n  AND id > ?\nORDER BY id";
    auto cached = db.cached(sql);
    Statement& statement = *cached;
    int index = 0;
    for (const auto& bundle : bundles) statement.bind(++index, bundle);
    statement.bind(++index, afterEventID);
    const auto deadline = std::chrono::steady_clock::now() + bound.time;
    Page page;
    page.lastEventID = afterEventID;
    const auto take = [&] {
        Candidate candidate;
        candidate.eventID = statement.columnInt64(0);
        candidate.word = statement.columnText(1);
        candidate.day = statement.columnText(2);
        candidate.misspelled = statement.columnInt64(3) != 0;
        page.lastEventID = candidate.eventID;
        page.candidates.push_back(std::move(candidate));
    };
    while (page.candidates.size() < std::max<std::size_t>(1, bound.rows) &&
           std::chrono::steady_clock::now() < deadline) {
        if (!statement.step()) {
            page.finished = true;
            return page;
        }
        take();
    }
    // The rest of the last day; the first event of the next day is read again by the next page.
    for (std::size_t more = 0; more < bound.dayEndRows; ++more) {
        if (!statement.step()) {
            page.finished = true;
            break;
        }
        if (statement.columnText(2) != page.candidates.back().day) break;
        take();
    }
    return page;
}

std::int64_t SqliteSpellBackfillStore::applyFlagChange(Connection& db, bool misspelled,
                                                       const std::vector<std::int64_t>& eventIDs,
                                                       const std::vector<std::string>& excludedBundleIds,
                                                       const std::string& progressKey, std::int64_t progress,
                                                       std::set<std::string>* recountedDays) {
    std::set<std::string> days;
    const auto changed = changeFlags(db, misspelled, eventIDs, excludedBundleIds, days);
    recountAndSaveProgress(db, days, progressKey, progress, recountedDays);
    return changed;
}

SpellBackfillStore::RepairCounts SqliteSpellBackfillStore::applyRepair(
    Connection& db, const std::vector<std::int64_t>& markIDs, const std::vector<std::int64_t>& clearIDs,
    const std::vector<std::string>& excludedBundleIds, const std::string& progressKey, std::int64_t progress,
    std::set<std::string>* recountedDays) {
    std::set<std::string> days;
    RepairCounts counts;
    counts.marked = changeFlags(db, true, markIDs, excludedBundleIds, days);
    counts.cleared = changeFlags(db, false, clearIDs, {}, days);
    recountAndSaveProgress(db, days, progressKey, progress, recountedDays);
    return counts;
}

std::optional<std::string> SqliteSpellBackfillStore::settingValue(const std::string& key) {
    auto values = readBackfillTexts(db_, "SELECT value FROM settings WHERE key = ?", {key});
    if (values.empty()) return std::nullopt;
    return values.front();
}

void SqliteSpellBackfillStore::setSettingValue(const std::string& value, const std::string& key) {
    runBackfillStatement(db_, "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", {key, value});
}

SpellBackfillStore::Page SqliteSpellBackfillStore::readMisspellingCandidates(
    std::int64_t afterEventID, const std::vector<std::string>& excludedBundleIds, PageBound bound) {
    return readCandidatePage(db_, Candidates::misspelling, afterEventID, excludedBundleIds, bound);
}

SpellBackfillStore::Page SqliteSpellBackfillStore::readFalsePositiveCandidates(std::int64_t afterEventID,
                                                                                PageBound bound) {
    return readCandidatePage(db_, Candidates::falsePositive, afterEventID, {}, bound);
}

SpellBackfillStore::Page SqliteSpellBackfillStore::readRepairCandidates(
    std::int64_t afterEventID, const std::vector<std::string>& excludedBundleIds, PageBound bound) {
    return readCandidatePage(db_, Candidates::both, afterEventID, excludedBundleIds, bound);
}

template <typename Apply>
auto SqliteSpellBackfillStore::inTransaction(Apply apply) {
    runBackfillStatement(db_, "BEGIN IMMEDIATE");
    try {
        const auto result = apply();
        runBackfillStatement(db_, "COMMIT");
        return result;
    } catch (...) {
        rollBackBackfill(db_);
        throw;
    }
}

std::int64_t SqliteSpellBackfillStore::markMisspelled(const std::vector<std::int64_t>& eventIDs,
                                                      const std::vector<std::string>& excludedBundleIds,
                                                      const std::string& progressKey, std::int64_t progress) {
    return inTransaction(
        [&] { return applyFlagChange(db_, true, eventIDs, excludedBundleIds, progressKey, progress); });
}

std::int64_t SqliteSpellBackfillStore::clearMisspelled(const std::vector<std::int64_t>& eventIDs,
                                                       const std::string& progressKey, std::int64_t progress) {
    return inTransaction([&] { return applyFlagChange(db_, false, eventIDs, {}, progressKey, progress); });
}

SpellBackfillStore::RepairCounts SqliteSpellBackfillStore::repairFlags(
    const std::vector<std::int64_t>& markIDs, const std::vector<std::int64_t>& clearIDs,
    const std::vector<std::string>& excludedBundleIds, const std::string& progressKey, std::int64_t progress) {
    return inTransaction(
        [&] { return applyRepair(db_, markIDs, clearIDs, excludedBundleIds, progressKey, progress); });
}

}  // namespace tarnwick
