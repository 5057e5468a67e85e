#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The rebuild of a day's aggregate rows from its word events and replays:
// the reads of `word_events` with `keystroke_replay`, `typing_bursts` and the
// stored `daily_stats`, and the writes of `daily_stats`, `key_stats_daily` and
// `letter_transitions_daily`. Each function runs its cached statements on the
// connection it is given and throws the database's error unchanged; the
// writes need the writer. `date` is a local "yyyy-MM-dd" key. Where a
// function takes a source, rows match it as COALESCE(input_source_id, '') =
// the source, unless it says otherwise. A visited row's texts are valid
// during its visit only.
namespace tarnwick::re_score_aggregates_queries {

// --- bursts

// The speed of the source's bursts of `date`, weighted by their characters;
// none without a burst that has characters.
std::optional<double> weightedBurstWpm(Connection& db, const std::string& date, const std::string& inputSourceId);
struct SourceWpm {
    std::string_view inputSourceId;  // '' for none
    double weightedWpm = 0;
};
// Visits the weighted speed of each source's bursts of `date`, for the
// sources whose bursts have characters.
void visitWeightedBurstWpmBySource(Connection& db, const std::string& date,
                                   const std::function<void(const SourceWpm&)>& visit);

// --- words

// A passive word of a day, with its replay.
struct DayWord {
    std::optional<std::string_view> inputSourceId;  // as stored
    bool wasCorrected = false;
    bool wasMisspelled = false;
    std::optional<std::string_view> keystrokeSequence;  // the replay's JSON; none without a replay
    std::optional<std::string_view> errorTypes;         // JSON list of error kinds
    bool inTerminal = false;                            // typed where words keep no per-key rows
};
// Visits the passive words of `date`, of every source, in the order typed.
void visitPassiveWordsOfDay(Connection& db, const std::string& date, const std::function<void(const DayWord&)>& visit);

// A word of a canonical partition's day, with its replay.
struct PartitionWord {
    bool passive = false;  // false: a pipeline companion (`pipeline_v1_legacy`), there only to be counted
    bool wasCorrected = false;
    bool wasMisspelled = false;
    std::optional<std::string_view> errorTypes;         // JSON list of error kinds
    std::optional<std::string_view> keystrokeSequence;  // the replay's JSON; none without a replay
};
// Visits the passive words and pipeline companions of `date` stored with
// exactly `inputSourceId`, or for '' those stored with none or an empty one,
// in the order typed. Through the source and time index.
void visitPartitionWordsOfDay(Connection& db, const std::string& date, const std::string& inputSourceId,
                              const std::function<void(const PartitionWord&)>& visit);
// The passive words of `date` flagged misspelled, of `inputSourceId` as
// `visitPartitionWordsOfDay` matches it, as the flags stand now.
std::int64_t misspelledPassiveWordsOfDay(Connection& db, const std::string& date, const std::string& inputSourceId);

// --- stored daily rows

struct KeystrokeTotals {
    std::int64_t total = 0;
    std::int64_t corrections = 0;
    std::int64_t backspaces = 0;
};
// The keystroke counts of the source's daily row of `date` (NULL as 0); none without the row.
std::optional<KeystrokeTotals> storedKeystrokeTotals(Connection& db, const std::string& date,
                                                     const std::string& inputSourceId);
struct SourceKeystrokeTotals {
    std::string_view inputSourceId;  // '' for none, as stored otherwise
    KeystrokeTotals totals;
};
// Visits the keystroke counts of every daily row of `date`.
void visitStoredKeystrokeTotals(Connection& db, const std::string& date,
                                const std::function<void(const SourceKeystrokeTotals&)>& visit);
// Whether `date` has a per-key row.
bool dayHasKeyStats(Connection& db, const std::string& date);
// Whether the source has a daily row of `date`.
bool dailyStatsRowExists(Connection& db, const std::string& date, const std::string& inputSourceId);

// --- writes

// Deletes every daily row of `date`.
void deleteDailyStatsOfDay(Connection& db, const std::string& date);
// Deletes the per-key rows and the letter transitions of `date`.
void deleteKeyRowsOfDay(Connection& db, const std::string& date);
// Deletes the source's daily row of `date`.
void deleteDailyStatsRow(Connection& db, const std::string& date, const std::string& inputSourceId);

// A daily row as written; its consistency score is left NULL. The texts are
// read during the call only.
struct DailyStatsRow {
    std::string_view date;
    std::string_view inputSourceId;
    std::int64_t totalWords = 0, correctWords = 0;
    double accuracyPct = 0;
    std::optional<double> avgWpm;
    std::int64_t longestStreak = 0, totalCorrections = 0, currentStreak = 0;
    std::int64_t totalKeystrokes = 0, correctionKeystrokes = 0, backspaceCount = 0;
    std::int64_t misspelledWords = 0;
    std::int64_t substitutionCount = 0, transpositionCount = 0, omissionCount = 0, insertionCount = 0;
    std::int64_t anticipationCount = 0, doubledKeyCount = 0;
};
// Inserts a day's row of one source (the day's rebuild, a canonical partition);
// its consistency score stays empty.
void insertDailyStats(Connection& db, const DailyStatsRow& row);
// Sets every count of the source's row of the date; its average speed and
// consistency score stay as stored.
void updateDailyStatsKeepingWpm(Connection& db, const DailyStatsRow& row);

// One letter transition's counts of a day; the texts are read during the call only.
struct LetterTransitionRow {
    std::string_view date;
    std::string_view fromChar, toChar;
    std::string_view inputSourceId;
    std::int64_t errorCount = 0, totalCount = 0;
    double sumFlightMs = 0, sumSquaredFlightMs = 0;
    std::int64_t flightCount = 0;
};
// Adds the counts to the transition's stored row of the day, or stores them as its row.
void addLetterTransition(Connection& db, const LetterTransitionRow& row);

// --- streaks

// The source's last day before `before` with words, and the streak it ended on.
struct StreakDay {
    std::string date;
    std::int64_t currentStreak = 0;  // NULL as 0
};
// None without such a day, or where its date is NULL.
std::optional<StreakDay> lastDayWithWordsBefore(Connection& db, const std::string& inputSourceId,
                                                const std::string& before);
// The longest streak of the source's days before `before`; 0 without any.
std::int64_t longestStreakBefore(Connection& db, const std::string& inputSourceId, const std::string& before);

}  // namespace tarnwick::re_score_aggregates_queries
