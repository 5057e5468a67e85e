#include "capture/SqliteSpellBackfillStore.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "diagnostics/CaughtError.hpp"
#include "models/InsightDayTotals.hpp"
#include "models/WeaknessTallyDays.hpp"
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

// What the flag update returns of each event it changed.
enum ReturnedColumn : int {
    rId, rDay, rSource, rApp, rCorrected, rBucket, rTimestamp, rWord, rWordKey, rReal, rDomain
};

std::string returnedColumns() {
    return "id, date(timestamp / 1000, 'unixepoch', 'localtime'), input_source_id, app_bundle_id, was_corrected,\n"
           "  " + insightLengthBucketSql() + ", timestamp, final_word, LOWER(final_word), is_real_word, typing_domain";
}

// The few distinct texts of a slice's rows (input sources, days,
// applications), each kept once and named by its number, so that the rows'
// keys copy no text. Rows come in runs of one source and day: the last text
// is looked at first.
class TextIds {
public:
    std::size_t of(std::string_view text) {
        if (!texts_.empty() && *texts_[last_] == text) return last_;
        auto found = ids_.find(text);
        if (found == ids_.end()) {
            found = ids_.emplace(std::string(text), texts_.size()).first;
            texts_.push_back(&found->first);
        }
        return last_ = found->second;
    }
    const std::string& text(std::size_t id) const { return *texts_[id]; }

private:
    std::map<std::string, std::size_t, std::less<>> ids_;
    std::vector<const std::string*> texts_;
    std::size_t last_ = 0;
};

// How the insight aggregates' correct words move for events whose flag alone
// just turned over: per day, source and application, and per day, source
// and word length, by the words that became (+1) or stopped being (-1)
// correct. A day's rows already aggregated move by these; a day not
// aggregated yet reads its words as they are now when it is.
class InsightCorrectWordMoves {
public:
    // One event as the flag update returned it (`returnedColumns`).
    void add(const Statement& row, std::int64_t moved) {
        if (row.isNull(rDay) || row.isNull(rSource) || row.isNull(rCorrected) || row.columnInt64(rCorrected) != 0)
            return;
        const std::size_t day = days_.of(row.columnTextView(rDay)), source = sources_.of(row.columnTextView(rSource));
        if (!row.isNull(rApp)) {
            const std::string_view app = row.columnTextView(rApp);
            if (!app.empty()) apps_[{day, source, keys_.of(app)}] += moved;
        }
        if (!row.isNull(rBucket)) lengths_[{day, source, keys_.of(row.columnTextView(rBucket))}] += moved;
    }

    void apply(Connection& db) {
        const auto write = [&](const std::string& sql, const Moves& moves) {
            if (moves.empty()) return;
            auto update = db.cached(sql);
            for (const auto& [key, moved] : moves) {
                if (moved == 0) continue;
                update->bindAll(moved, days_.text(std::get<0>(key)), sources_.text(std::get<1>(key)),
                                keys_.text(std::get<2>(key)));
                update->run();
                update->reset();
            }
        };
        write("UPDATE insight_app_daily SET correct_words = correct_words + ?1\n"
              "WHERE date = ?2 AND input_source_id = ?3 AND app_bundle_id = ?4",
              apps_);
        write("UPDATE insight_word_length_daily SET correct_words = correct_words + ?1\n"
              "WHERE date = ?2 AND input_source_id = ?3 AND length_bucket = ?4",
              lengths_);
    }

private:
    // By day, source and application or length bucket.
    using Moves = std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::int64_t>;
    TextIds days_, sources_, keys_;
    Moves apps_, lengths_;
};

// A summary's fill bounds: its triggers keep the events outside
// (filled_through_id, fill_ceiling_id] and leave the rest to its fill; none
// at all without the row.
struct SummaryFill {
    std::optional<std::pair<std::int64_t, std::int64_t>> bounds;

    static SummaryFill of(Connection& db, const std::string& table) {
        auto row = db.cached("SELECT filled_through_id, fill_ceiling_id FROM " + table);
        SummaryFill fill;
        if (row->step()) fill.bounds = std::pair{row->columnInt64(0), row->columnInt64(1)};
        row->reset();
        return fill;
    }
    bool keeps(std::int64_t id) const { return bounds && (id <= bounds->first || id > bounds->second); }
};

// What the word triggers keep of events the misspelling repair marks, done
// by the repair itself with the triggers off: the overview's row of each
// event, and its word grades, application quarters and drill words once per
// word or quarter of the slice, where the triggers would write them once per
// event; the stored weakness tallies of the events' days are dropped.
// Follows, event by event, what the flag triggers do when `was_misspelled`
// alone turns from 0 to 1 on a passive event; the word triggers that fire on
// any other column change do nothing then.
class MarkedWordUpkeep {
public:
    explicit MarkedWordUpkeep(Connection& db)
        : overview_(SummaryFill::of(db, "overview_word_fill")),
          drill_(SummaryFill::of(db, "drill_word_summary_fill")),
          tallyDaysKept_(db.fetchOne<std::int64_t>(
                                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'weakness_tally_days'")
                             .value_or(0) != 0) {}

    void add(const Statement& row) {
        const std::int64_t id = row.columnInt64(rId);
        if (row.isNull(rSource)) return;
        const std::size_t source = sources_.of(row.columnTextView(rSource));
        const auto integer = [&](int column) {
            return row.isNull(column) ? std::optional<std::int64_t>() : row.columnInt64(column);
        };
        const auto corrected = integer(rCorrected), real = integer(rReal), timestamp = integer(rTimestamp);
        // The stored weakness tally of the word's day counts it as it was.
        if (tallyDaysKept_ && timestamp)
            tallyDays_.emplace(source, *timestamp - *timestamp % weakness_tally_days::kDayMs);
        const bool wasCorrectedNot = corrected == 0, wasCorrected = corrected == 1, isReal = real == 1;
        const std::string_view domain = row.isNull(rDomain) ? std::string_view("unknown") : row.columnTextView(rDomain);
        const bool gradableDomain = domain != "code" && domain != "terminal";
        const bool inApp = !row.isNull(rApp) && !row.columnTextView(rApp).empty();

        // The overview: clean 1 -> 0 unless corrected, gradable -> in a gradable
        // domain, missed -> 1.
        const bool oldGradable = gradableDomain && isReal, oldClean = wasCorrectedNot, oldMissed = wasCorrected;
        if (overview_.keeps(id) && (oldClean || oldGradable != gradableDomain || !oldMissed)) {
            if (timestamp) words_.push_back({source, *timestamp, id, gradableDomain});
            if (gradableDomain && !row.isNull(rWordKey)) {
                auto& grade = grades_[{source, std::string(row.columnTextView(rWordKey))}];
                const bool inserts = !oldGradable;
                if (inserts && !grade.firstInsert) grade.firstInsert = std::pair{grade.gradable, grade.missed};
                grade.gradable += inserts ? 1 : 0;
                grade.missed += 1 - (oldGradable && oldMissed ? 1 : 0);
            }
            if (inApp && oldClean && timestamp)
                quarters_[{source, *timestamp / 900'000, apps_.of(row.columnTextView(rApp))}] += 1;
        }
        // The drill words: wrong real words, in an application and the last such.
        if (drill_.keeps(id) && isReal && !wasCorrected && !row.isNull(rWord)) {
            auto& drill = drillWords_[{source, std::string(row.columnTextView(rWord))}];
            drill.wrong += 1;
            if (inApp) {
                drill.appWrong += 1;
                if (timestamp && (!drill.lastMs || *timestamp > *drill.lastMs)) drill.lastMs = timestamp;
            }
        }
    }

    void apply(Connection& db) {
        if (!tallyDays_.empty()) {
            auto forget = db.cached("DELETE FROM weakness_tally_days WHERE input_source_id = ? AND day_start_ms = ?");
            for (const auto& [source, day] : tallyDays_) {
                forget->bindAll(sources_.text(source), day);
                forget->run();
                forget->reset();
            }
        }
        if (!words_.empty()) {
            auto update = db.cached(
                "UPDATE overview_words SET clean = 0, gradable = ?4, missed = 1\n"
                "WHERE input_source_id = ?1 AND timestamp = ?2 AND word_event_id = ?3");
            for (const auto& word : words_) {
                update->bindAll(sources_.text(word.source), word.timestamp, word.id, word.gradable ? 1 : 0);
                update->run();
                update->reset();
            }
        }
        for (const auto& [key, grade] : grades_) applyGrade(db, key, grade);
        if (!quarters_.empty()) {
            auto update = db.cached(
                "UPDATE overview_app_quarters SET clean_words = clean_words - ?4\n"
                "WHERE input_source_id = ?1 AND quarter = ?2 AND app_bundle_id = ?3");
            for (const auto& [key, count] : quarters_) {
                update->bindAll(sources_.text(std::get<0>(key)), std::get<1>(key), apps_.text(std::get<2>(key)), count);
                update->run();
                update->reset();
            }
        }
        if (!drillWords_.empty()) {
            auto update = db.cached(
                "UPDATE drill_word_summaries SET passive_real_wrong = passive_real_wrong + ?3,\n"
                "  app_real_wrong = app_real_wrong + ?4,\n"
                "  app_real_wrong_last_ms = COALESCE(MAX(app_real_wrong_last_ms, ?5), app_real_wrong_last_ms, ?5)\n"
                "WHERE input_source_id = ?1 AND final_word = ?2");
            for (const auto& [key, drill] : drillWords_) {
                update->bindAll(sources_.text(key.first), key.second, drill.wrong, drill.appWrong, drill.lastMs);
                update->run();
                update->reset();
            }
        }
    }

private:
    struct OverviewWord {
        std::size_t source;
        std::int64_t timestamp, id;
        bool gradable;
    };
    // A word's grade moves; `firstInsert` holds the moves before its first
    // event that became gradable, which the triggers lose where the word had
    // no grade row: that event inserts the row.
    struct GradeMove {
        std::int64_t gradable = 0, missed = 0;
        std::optional<std::pair<std::int64_t, std::int64_t>> firstInsert;
    };
    struct DrillMove {
        std::int64_t wrong = 0, appWrong = 0;
        std::optional<std::int64_t> lastMs;
    };

    // Keys by source number and text.
    using WordKey = std::pair<std::size_t, std::string>;

    void applyGrade(Connection& db, const WordKey& key, const GradeMove& grade) const {
        const std::string& source = sources_.text(key.first);
        if (grade.firstInsert) {
            auto exists = db.cached("SELECT 1 FROM overview_word_grades WHERE input_source_id = ? AND word_key = ?");
            exists->bindAll(source, key.second);
            const bool found = exists->step();
            exists->reset();
            if (!found) {
                auto insert = db.cached(
                    "INSERT INTO overview_word_grades (input_source_id, word_key, gradable_words, missed_words)\n"
                    "VALUES (?, ?, ?, ?) ON CONFLICT(input_source_id, word_key) DO NOTHING");
                insert->bindAll(source, key.second, grade.gradable - grade.firstInsert->first,
                                grade.missed - grade.firstInsert->second);
                insert->run();
                insert->reset();
                return;
            }
        }
        auto update = db.cached(
            "UPDATE overview_word_grades SET gradable_words = gradable_words + ?3, missed_words = missed_words + ?4\n"
            "WHERE input_source_id = ?1 AND word_key = ?2");
        update->bindAll(source, key.second, grade.gradable, grade.missed);
        update->run();
        update->reset();
    }

    SummaryFill overview_, drill_;
    TextIds sources_, apps_;
    std::vector<OverviewWord> words_;
    std::map<WordKey, GradeMove> grades_;
    std::map<std::tuple<std::size_t, std::int64_t, std::size_t>, std::int64_t> quarters_;
    std::map<WordKey, DrillMove> drillWords_;
    const bool tallyDaysKept_;  // none without the table
    std::set<std::pair<std::size_t, std::int64_t>> tallyDays_;  // source number and UTC day
};

// The connection's triggers off until it goes.
class TriggersOff {
public:
    explicit TriggersOff(Connection& db) : db_(db) { db_.setTriggersEnabled(false); }
    ~TriggersOff() {
        try {
            db_.setTriggersEnabled(true);
        } catch (const DatabaseError& error) {
            // Only a closed connection refuses; it has no statement left to run.
            logCaughtError("spell_backfill_store.triggers_on", error);
        }
    }
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;

private:
    Connection& db_;
};

// Sets or clears the flag of those of `eventIDs` that still qualify; adds
// the days of the events it changed to `days`. The ids go in as one array,
// so that each repair's update is one statement text, prepared once per
// connection. What else an event's flag moves is taken from the row the
// update returns, so it is what the row holds now. Marking, by far the most
// events on a history from before the flags were kept, runs with the
// triggers off and keeps their summaries itself (`MarkedWordUpkeep`).
std::int64_t changeFlags(Connection& db, bool misspelled, const std::vector<std::int64_t>& eventIDs,
                         const std::vector<std::string>& excludedBundleIds, std::set<std::string>& days) {
    if (eventIDs.empty()) return 0;
    const auto bundles = misspelled ? excludedBundleIds : std::vector<std::string>();
    const std::string sql = std::string("UPDATE word_events SET was_misspelled = ") + (misspelled ? "1" : "0") +
                            "\nWHERE " + candidateCondition(misspelled, bundles.size()) +
                            "\n  AND id IN (SELECT value FROM json_each(?))\nRETURNING " + returnedColumns();
    const std::int64_t moved = misspelled ? -1 : 1;
    InsightCorrectWordMoves moves;
    std::optional<MarkedWordUpkeep> upkeep;
    if (misspelled) upkeep.emplace(db);
    std::int64_t changed = 0;
    const std::string* lastDay = nullptr;  // in `days`
    {
        std::optional<TriggersOff> triggersOff;
        if (misspelled) triggersOff.emplace(db);
        // Only the days of events that change: the flag of every other stays.
        auto update = db.cached(sql);
        // In slices: the statement journal, which an update keeps in memory for
        // its own rollback, grows with the rows and trigger rows it changes.
        for (std::size_t start = 0; start < eventIDs.size(); start += kEventsPerStatement) {
            const std::size_t end = std::min(eventIDs.size(), start + kEventsPerStatement);
            int index = 0;
            for (const auto& bundle : bundles) update->bind(++index, bundle);
            update->bind(++index, idArray(std::span(eventIDs).subspan(start, end - start)));
            while (update->step()) {
                ++changed;
                if (!update->isNull(rDay)) {
                    const std::string_view day = update->columnTextView(rDay);
                    if (!lastDay || *lastDay != day) lastDay = &*days.emplace(day).first;
                }
                moves.add(*update, moved);
                if (upkeep) upkeep->add(*update);
            }
            update->reset();
        }
    }
    if (upkeep) upkeep->apply(db);
    moves.apply(db);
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
