#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

class Connection;
class Statement;
struct LetterTransition;

// The learner read model's statements: mastery rows of words with their
// window counts, drill history, coaching signals, the word mastery fill's
// markers and the pre-drill measures of key pairs and keys. A window starts
// at a time (milliseconds since 1970) and holds the passive events of its
// local day on. Each runs on the connection it is given and throws the
// database's error unchanged. Views in visited rows are valid during the visit
// only.
namespace user_typing_model_queries {

// --- mastery rows of words

// A word's row, as `MasteryEntity::fromWordMasteryRow` reads it: the columns
// of user_word_mastery, then occurrences_14d and errors_14d, read by name.
using WordMasteryRowReader = std::function<void(const Statement& row)>;

// The row of `word` (lower-cased) with its window's counts on the source,
// when it is a candidate: at least `minPassiveObservations` passive
// observations, a computed mastery, and either no passive event at all or one
// on the source (or stored without a source). Its events are found through
// the index on source and folded word for words of up to 25 characters. False
// without a row.
bool readCandidateWordRow(Connection& db, const std::string& inputSourceId, std::int64_t windowStartMs,
                          const std::string& word, std::int64_t minPassiveObservations,
                          const WordMasteryRowReader& read);
// The rows of every word of enough observations and a computed mastery, with
// NULL window counts, before the test of the source.
void readComputedWordRows(Connection& db, std::int64_t minPassiveObservations, const WordMasteryRowReader& read);
// Whether the mastery row of `word` passes the source's test of a candidate:
// no passive event at all, or one on the source (or without a source).
bool isWordOfSource(Connection& db, const std::string& inputSourceId, const std::string& word);

// The window's passive events of one lower-cased word, from the overview's
// narrow copy of the words.
struct CopiedWordCount {
    std::string_view word;
    std::int64_t occurrences = 0;
    std::int64_t errors = 0;
};
// The source's passive events in an application in the window from
// `windowStartMs` and stored from `fromMs` until before `untilMs`, counted per
// lower-cased word on the narrow copy, which keeps the same tests as columns
// in a fraction of the pages; only once the copy holds every word.
void visitCopiedWindowWordCounts(Connection& db, const std::string& inputSourceId, std::int64_t windowStartMs,
                                 std::int64_t fromMs, std::int64_t untilMs,
                                 const std::function<void(const CopiedWordCount&)>& visit);

// One such event from word_events. Its text and error positions are read only
// for a word of at least three characters (`holdsTrigram`), as the trigram
// counts take them.
struct WindowWordEvent {
    std::string_view lowerWord;
    bool missed = false;  // corrected or misspelled
    bool holdsTrigram = false;
    std::string_view finalWord;
    std::optional<std::string_view> errorPositions;  // a JSON array
};
// The same events as `visitCopiedWindowWordCounts` counts, one by one.
void visitWindowWordEvents(Connection& db, const std::string& inputSourceId, std::int64_t windowStartMs,
                           std::int64_t fromMs, std::int64_t untilMs,
                           const std::function<void(const WindowWordEvent&)>& visit);

// The statements of `readWordEntityRow` (for a word of up to 25 characters or
// a longer one), for a watch of what it reads.
const std::string& wordEntitySql(bool folded);
// The row of `word` (lower-cased), candidate or not, with its window's passive
// counts on the source; `legacyRows` says whether the window holds a legacy
// event of the word, which counts or not by its classification. False without
// a row.
bool readWordEntityRow(Connection& db, const std::string& word, const std::string& inputSourceId,
                       std::int64_t windowStartMs,
                       const std::function<void(const Statement& row, bool legacyRows)>& read);

// --- drill outcomes and the word mastery fill

// Marks the bottleneck focus `focusId` superseded at `resolvedAtMs`, with no
// transfer test.
void supersedeBottleneckFocus(Connection& db, std::int64_t focusId, std::int64_t resolvedAtMs);
// The largest word_events id; 0 without any.
std::int64_t newestWordEventId(Connection& db);
// The settings value under `key`; none without a row or for NULL.
std::optional<std::string> settingValue(Connection& db, std::string_view key);
// Stores "1" under `key`, replacing any value.
void setSettingMarker(Connection& db, std::string_view key);
void deleteSetting(Connection& db, std::string_view key);

// --- drill history and signals
// `insightType` is the text by which insight_observations names a kind.

// A stored drill session as the coaching detectors read it.
struct DrillSessionRow {
    std::int64_t id = 0;
    std::int64_t timestamp = 0;
    std::string drillType;
    std::string targets;
    std::int64_t durationMs = 0;
    std::int64_t totalWords = 0;
    std::int64_t correctWords = 0;
    double accuracyPct = 0;
    double wpm = 0;
};
// The newest `limit` drill sessions, newest first.
std::vector<DrillSessionRow> newestDrillSessions(Connection& db, std::int64_t limit);
// The drill sessions from `sinceMs` on, newest first.
std::vector<DrillSessionRow> drillSessionsSince(Connection& db, std::int64_t sinceMs);

// The drills of one local hour of day.
struct HourlyPerformanceRow {
    int hour = 0;
    double avgWpm = 0;  // weighted by word counts; a plain mean when no drill has words
    double avgAccuracy = 0;
    std::int64_t count = 0;
};
// The drill sessions from `sinceMs` on by local hour of day, by hour.
std::vector<HourlyPerformanceRow> hourlyDrillPerformance(Connection& db, std::int64_t sinceMs);
// The accuracy of the 20 newest drill sessions, newest first.
std::vector<double> newestDrillAccuracies(Connection& db);
// Every personal best with a metric and a value, by metric.
std::map<std::string, double> personalBests(Connection& db);
std::int64_t drillSessionCount(Connection& db);
// The local days ("yyyy-MM-dd") with drill sessions, newest first.
std::vector<std::optional<std::string>> drillDays(Connection& db);

// The signal of the newest observation of a kind about `target`; none without one.
std::optional<double> lastSignal(Connection& db, std::string_view insightType, const std::string& target);
// The signals of such observations from `sinceMs` on, newest first.
std::vector<double> signalsSince(Connection& db, std::string_view insightType, const std::string& target,
                                 std::int64_t sinceMs);
// The lowest and highest signal of such observations; none without one.
std::optional<std::pair<double, double>> signalRange(Connection& db, std::string_view insightType,
                                                     const std::string& target);
// The 20 newest signals of such observations, newest first.
std::vector<std::optional<double>> newestSignals(Connection& db, std::string_view insightType,
                                                 const std::string& target);
std::int64_t observationCount(Connection& db, std::string_view insightType, const std::string& target);
// The newest `limit` observations that name a target, newest first, as
// `InsightObservationRow::fromRow` reads them: id, timestamp, insight_type,
// attribution_target, signal, session_id and facts_json.
void readNewestAttributedObservations(Connection& db, std::int64_t limit,
                                      const std::function<void(const Statement& row)>& read);

// --- pre-drill measures

// Key pairs as (from, to) characters.
using KeyPairs = std::vector<std::pair<std::string, std::string>>;

// The letter_transitions rows of the pairs on the source. Prepared for each
// call: the statement has a parameter pair per pair.
std::vector<LetterTransition> pairTransitions(Connection& db, const KeyPairs& pairs, const std::string& inputSourceId);
// How many letter_transitions_daily rows of the pairs on the source are of
// the day `sinceDayKey` or later; 0 also without a row. Prepared for each call.
std::int64_t pairDailyRowCount(Connection& db, const KeyPairs& pairs, const std::string& inputSourceId,
                               const std::string& sinceDayKey);

// Presses summed over keys; 0 where there are none.
struct KeyPressTotals {
    std::int64_t correctPresses = 0;
    std::int64_t totalPresses = 0;
};
// key_stats_v2 of the keys whose lower-cased key_char (SQLite's ASCII LOWER)
// is one of `characters`, on the source; none without a row. Prepared for each
// call.
std::optional<KeyPressTotals> keyPressTotals(Connection& db, const std::set<std::string>& characters,
                                             const std::string& inputSourceId);
// How many drill sessions of the target kind `kind` (or of no stored kind)
// drilled `targets`; none for a NULL count.
std::optional<std::int64_t> drillSessionCountOf(Connection& db, const std::string& kind, const std::string& targets);

}  // namespace user_typing_model_queries
}  // namespace tarnwick
