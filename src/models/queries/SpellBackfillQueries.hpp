#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/Connection.hpp"

// The misspelling repairs' statements: the candidates and flags of
// `word_events`, the daily counts of `daily_stats`, the progress in
// `settings`, and what the word triggers would keep of a marked word (the
// overview's words, grades and application quarters, the drill word
// summaries, the weakness tally days, the insight aggregates' correct words).
// Each runs on the connection it is given, cached unless it says otherwise,
// and throws the database's error unchanged; the writes need the connection
// to write. A visited row's texts are valid during its visit only. The
// writers below hold their cached statement while they live, so that a run
// of writes looks it up once.
namespace tarnwick::spell_backfill_queries {

// --- settings

// The text stored under `key`; none without it. Prepared per call.
std::optional<std::string> settingValue(Connection& db, const std::string& key);
// Stores `value` under `key`. Prepared per call.
void setSettingValue(Connection& db, const std::string& key, const std::string& value);
// Stores `progress` under `progressKey`, as decimal text.
void saveProgress(Connection& db, const std::string& progressKey, std::int64_t progress);

// --- candidates

// Which candidates a walk reads: those of the misspelling repair (passive
// words not flagged, of 3 characters or more, outside the excluded
// applications), of the false-positive repair (passive words flagged), or of both.
enum class Candidates { misspelling, falsePositive, both };

// The candidates after an event, in id order, read one at a time for as long
// as the caller wants them. The false-positive repair excludes no application.
class CandidateRows {
public:
    CandidateRows(Connection& db, Candidates which, std::int64_t afterEventId,
                  const std::vector<std::string>& excludedBundleIds);

    // Steps to the next candidate; false once there is none.
    bool next();
    // The current candidate; its texts are valid until the next step.
    std::int64_t eventId();
    std::string_view word();
    std::string_view day();  // local "yyyy-MM-dd"
    bool misspelled();

private:
    CachedStatement statement_;
};

// --- flags

// A word event whose flag just changed, as the update returned it.
struct ChangedEvent {
    std::int64_t id = 0;
    std::optional<std::string_view> day;  // local "yyyy-MM-dd"
    std::optional<std::string_view> inputSourceId;
    std::optional<std::string_view> appBundleId;
    std::optional<std::int64_t> wasCorrected;
    std::optional<std::string_view> lengthBucket;  // as the insight aggregates bucket it
    std::optional<std::int64_t> timestamp;
    std::optional<std::string_view> finalWord;
    std::optional<std::string_view> wordKey;  // the final word in SQLite's lower case
    std::optional<std::int64_t> isRealWord;
    std::optional<std::string_view> typingDomain;
};
// Sets (`misspelled`) or clears the flag of those of `eventIds` that are
// still candidates of that repair (marking excludes `excludedBundleIds`;
// clearing excludes none), and visits each event it changed. The ids go in
// as one JSON array, so that each repair's update is one statement text,
// prepared once per connection.
void changeMisspelledFlags(Connection& db, bool misspelled, const std::vector<std::int64_t>& eventIds,
                           const std::vector<std::string>& excludedBundleIds,
                           const std::function<void(const ChangedEvent&)>& visit);
// Sets `misspelled_words` of each input source of `day` (a local
// "yyyy-MM-dd" key) that has passive word events that day to the count of
// its misspelled ones; sources without word events that day keep their count.
void recountMisspelledWords(Connection& db, const std::string& day);

// --- insight aggregates

// Moves the correct words of a day's application or word-length row.
class InsightCorrectWordsMove {
public:
    enum class Row { application, lengthBucket };
    InsightCorrectWordsMove(Connection& db, Row row);
    // Adds `moved` to the correct words of the source's row of `date` and the
    // application or length bucket `key`, where it has one.
    void run(std::int64_t moved, const std::string& date, const std::string& inputSourceId, const std::string& key);

private:
    CachedStatement statement_;
};

// --- what the word triggers keep

// A summary's fill bounds: its triggers keep the events outside
// (filledThroughId, fillCeilingId] and leave the rest to its fill.
struct FillBounds {
    std::int64_t filledThroughId = 0;
    std::int64_t fillCeilingId = 0;
};
// The bounds of the overview's copy of the words; none without its row.
std::optional<FillBounds> overviewWordFillBounds(Connection& db);
// The bounds of the drill word summaries; none without its row.
std::optional<FillBounds> drillWordFillBounds(Connection& db);
// Whether the database keeps weakness tallies of days (the table exists).
bool weaknessTallyDaysKept(Connection& db);

// Forgets stored weakness tallies of days.
class WeaknessTallyDayDeletion {
public:
    explicit WeaknessTallyDayDeletion(Connection& db);
    // Deletes the source's tally of the UTC day starting at `dayStartMs`.
    void run(const std::string& inputSourceId, std::int64_t dayStartMs);

private:
    CachedStatement statement_;
};

// Marks words of the overview's copy missed.
class OverviewWordMissedMarking {
public:
    explicit OverviewWordMissedMarking(Connection& db);
    // The source's copy of the event at `timestamp` becomes missed and not
    // clean, gradable as given.
    void run(const std::string& inputSourceId, std::int64_t timestamp, std::int64_t wordEventId, bool gradable);

private:
    CachedStatement statement_;
};

// Whether the source has a grade row of the word key.
bool overviewWordGradeExists(Connection& db, const std::string& inputSourceId, const std::string& wordKey);
// Stores the word key's grade row, unless one came first.
void insertOverviewWordGrade(Connection& db, const std::string& inputSourceId, const std::string& wordKey,
                             std::int64_t gradableWords, std::int64_t missedWords);
// Adds to the counts of the source's grade row of the word key.
void addToOverviewWordGrade(Connection& db, const std::string& inputSourceId, const std::string& wordKey,
                            std::int64_t gradableWords, std::int64_t missedWords);

// Takes clean words from the overview's application quarters.
class AppQuarterCleanWordsDecrease {
public:
    explicit AppQuarterCleanWordsDecrease(Connection& db);
    // Takes `count` from the clean words of the source's row of the quarter
    // (milliseconds since 1970 / 900,000) and application.
    void run(const std::string& inputSourceId, std::int64_t quarter, const std::string& appBundleId,
             std::int64_t count);

private:
    CachedStatement statement_;
};

// Adds wrong real words to the drill word summaries.
class DrillWordWrongAddition {
public:
    explicit DrillWordWrongAddition(Connection& db);
    // Adds to the passive and in-application wrong counts of the source's
    // summary of `finalWord`; its last in-application wrong moves to
    // `appWrongLastMs` where that is later.
    void run(const std::string& inputSourceId, const std::string& finalWord, std::int64_t wrong, std::int64_t appWrong,
             std::optional<std::int64_t> appWrongLastMs);

private:
    CachedStatement statement_;
};

}  // namespace tarnwick::spell_backfill_queries
