#include "capture/SqliteSpellBackfillStore.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "diagnostics/CaughtError.hpp"
#include "models/WeaknessTallyDays.hpp"
#include "models/db/Connection.hpp"
#include "models/db/DatabaseError.hpp"

namespace tarnwick {
namespace {

// Ends the store's own transaction after a failure, which the caller then
// rethrows: a rollback the engine refuses (it may have rolled back already)
// adds nothing to that failure.
void rollBackBackfill(Connection& db) {
    try {
        db.rollback();
    } catch (const DatabaseError&) {
        // The failure that led here is the one to report.
    }
}

using spell_backfill_queries::ChangedEvent;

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
    // One event as the flag update returned it.
    void add(const ChangedEvent& event, std::int64_t moved) {
        if (!event.day || !event.inputSourceId || !event.wasCorrected || *event.wasCorrected != 0) return;
        const std::size_t day = days_.of(*event.day), source = sources_.of(*event.inputSourceId);
        if (event.appBundleId && !event.appBundleId->empty())
            apps_[{day, source, keys_.of(*event.appBundleId)}] += moved;
        if (event.lengthBucket) lengths_[{day, source, keys_.of(*event.lengthBucket)}] += moved;
    }

    void apply(Connection& db) {
        using Update = spell_backfill_queries::InsightCorrectWordsMove;
        const auto write = [&](Update::Row row, const Moves& moves) {
            if (moves.empty()) return;
            Update update(db, row);
            for (const auto& [key, moved] : moves) {
                if (moved == 0) continue;
                update.run(moved, days_.text(std::get<0>(key)), sources_.text(std::get<1>(key)),
                           keys_.text(std::get<2>(key)));
            }
        };
        write(Update::Row::application, apps_);
        write(Update::Row::lengthBucket, lengths_);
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
    std::optional<spell_backfill_queries::FillBounds> bounds;

    bool keeps(std::int64_t id) const {
        return bounds && (id <= bounds->filledThroughId || id > bounds->fillCeilingId);
    }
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
        : overview_{spell_backfill_queries::overviewWordFillBounds(db)},
          drill_{spell_backfill_queries::drillWordFillBounds(db)},
          tallyDaysKept_(spell_backfill_queries::weaknessTallyDaysKept(db)) {}

    void add(const ChangedEvent& event) {
        const std::int64_t id = event.id;
        if (!event.inputSourceId) return;
        const std::size_t source = sources_.of(*event.inputSourceId);
        const auto corrected = event.wasCorrected, real = event.isRealWord, timestamp = event.timestamp;
        // The stored weakness tally of the word's day counts it as it was.
        if (tallyDaysKept_ && timestamp)
            tallyDays_.emplace(source, *timestamp - *timestamp % weakness_tally_days::kDayMs);
        const bool wasCorrectedNot = corrected == 0, wasCorrected = corrected == 1, isReal = real == 1;
        const std::string_view domain = event.typingDomain.value_or("unknown");
        const bool gradableDomain = domain != "code" && domain != "terminal";
        const bool inApp = event.appBundleId && !event.appBundleId->empty();

        // The overview: clean 1 -> 0 unless corrected, gradable -> in a gradable
        // domain, missed -> 1.
        const bool oldGradable = gradableDomain && isReal, oldClean = wasCorrectedNot, oldMissed = wasCorrected;
        if (overview_.keeps(id) && (oldClean || oldGradable != gradableDomain || !oldMissed)) {
            if (timestamp) words_.push_back({source, *timestamp, id, gradableDomain});
            if (gradableDomain && event.wordKey) {
                auto& grade = grades_[{source, std::string(*event.wordKey)}];
                const bool inserts = !oldGradable;
                if (inserts && !grade.firstInsert) grade.firstInsert = std::pair{grade.gradable, grade.missed};
                grade.gradable += inserts ? 1 : 0;
                grade.missed += 1 - (oldGradable && oldMissed ? 1 : 0);
            }
            if (inApp && oldClean && timestamp)
                quarters_[{source, *timestamp / 900'000, apps_.of(*event.appBundleId)}] += 1;
        }
        // The drill words: wrong real words, in an application and the last such.
        if (drill_.keeps(id) && isReal && !wasCorrected && event.finalWord) {
            auto& drill = drillWords_[{source, std::string(*event.finalWord)}];
            drill.wrong += 1;
            if (inApp) {
                drill.appWrong += 1;
                if (timestamp && (!drill.lastMs || *timestamp > *drill.lastMs)) drill.lastMs = timestamp;
            }
        }
    }

    void apply(Connection& db) {
        if (!tallyDays_.empty()) {
            spell_backfill_queries::WeaknessTallyDayDeletion forget(db);
            for (const auto& [source, day] : tallyDays_) forget.run(sources_.text(source), day);
        }
        if (!words_.empty()) {
            spell_backfill_queries::OverviewWordMissedMarking update(db);
            for (const auto& word : words_)
                update.run(sources_.text(word.source), word.timestamp, word.id, word.gradable);
        }
        for (const auto& [key, grade] : grades_) applyGrade(db, key, grade);
        if (!quarters_.empty()) {
            spell_backfill_queries::AppQuarterCleanWordsDecrease update(db);
            for (const auto& [key, count] : quarters_) {
                update.run(sources_.text(std::get<0>(key)), std::get<1>(key), apps_.text(std::get<2>(key)), count);
            }
        }
        if (!drillWords_.empty()) {
            spell_backfill_queries::DrillWordWrongAddition update(db);
            for (const auto& [key, drill] : drillWords_) {
                update.run(sources_.text(key.first), key.second, drill.wrong, drill.appWrong, drill.lastMs);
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
        if (grade.firstInsert && !spell_backfill_queries::overviewWordGradeExists(db, source, key.second)) {
            spell_backfill_queries::insertOverviewWordGrade(db, source, key.second,
                                                            grade.gradable - grade.firstInsert->first,
                                                            grade.missed - grade.firstInsert->second);
            return;
        }
        spell_backfill_queries::addToOverviewWordGrade(db, source, key.second, grade.gradable, grade.missed);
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
// the days of the events it changed to `days`. What else an event's flag
// moves is taken from the row the update returns, so it is what the row
// holds now. Marking, by far the most events on a history from before the
// flags were kept, runs with the triggers off and keeps their summaries
// itself (`MarkedWordUpkeep`).
std::int64_t changeFlags(Connection& db, bool misspelled, const std::vector<std::int64_t>& eventIDs,
                         const std::vector<std::string>& excludedBundleIds, std::set<std::string>& days) {
    if (eventIDs.empty()) return 0;
    const std::int64_t moved = misspelled ? -1 : 1;
    InsightCorrectWordMoves moves;
    std::optional<MarkedWordUpkeep> upkeep;
    if (misspelled) upkeep.emplace(db);
    std::int64_t changed = 0;
    const std::string* lastDay = nullptr;  // in `days`
    {
        std::optional<TriggersOff> triggersOff;
        if (misspelled) triggersOff.emplace(db);
        const auto take = [&](const ChangedEvent& event) {
            ++changed;
            // Only the days of events that change: the flag of every other stays.
            if (event.day && (!lastDay || *lastDay != *event.day)) lastDay = &*days.emplace(*event.day).first;
            moves.add(event, moved);
            if (upkeep) upkeep->add(event);
        };
        spell_backfill_queries::changeMisspelledFlags(db, misspelled, eventIDs, excludedBundleIds, take);
    }
    if (upkeep) upkeep->apply(db);
    moves.apply(db);
    return changed;
}

void recountAndSaveProgress(Connection& db, const std::set<std::string>& days, const std::string& progressKey,
                            std::int64_t progress, std::set<std::string>* recountedDays) {
    for (const auto& day : days) spell_backfill_queries::recountMisspelledWords(db, day);
    if (recountedDays) recountedDays->insert(days.begin(), days.end());
    spell_backfill_queries::saveProgress(db, progressKey, progress);
}

}  // namespace

SpellBackfillStore::Page SqliteSpellBackfillStore::readCandidatePage(Connection& db, Candidates which,
                                                                     std::int64_t afterEventID,
                                                                     const std::vector<std::string>& excludedBundleIds,
                                                                     PageBound bound) {
    spell_backfill_queries::CandidateRows rows(db, which, afterEventID, excludedBundleIds);
    const auto deadline = std::chrono::steady_clock::now() + bound.time;
    Page page;
    page.lastEventID = afterEventID;
    const auto take = [&] {
        Candidate candidate;
        candidate.eventID = rows.eventId();
        candidate.word = rows.word();
        candidate.day = rows.day();
        candidate.misspelled = rows.misspelled();
        page.lastEventID = candidate.eventID;
        page.candidates.push_back(std::move(candidate));
    };
    while (page.candidates.size() < std::max<std::size_t>(1, bound.rows) &&
           std::chrono::steady_clock::now() < deadline) {
        if (!rows.next()) {
            page.finished = true;
            return page;
        }
        take();
    }
    // The rest of the last day; the first event of the next day is read again by the next page.
    for (std::size_t more = 0; more < bound.dayEndRows; ++more) {
        if (!rows.next()) {
            page.finished = true;
            break;
        }
        if (rows.day() != page.candidates.back().day) break;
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
    return spell_backfill_queries::settingValue(db_, key);
}

void SqliteSpellBackfillStore::setSettingValue(const std::string& value, const std::string& key) {
    spell_backfill_queries::setSettingValue(db_, key, value);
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
    db_.beginImmediate();
    try {
        const auto result = apply();
        db_.commit();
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
