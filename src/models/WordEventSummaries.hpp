#pragma once

// The word event summaries: tables derived from `word_events`, kept by
// triggers on it. A database upgraded to them holds their tables empty; the
// history stored before is added in short batches by a background job, and
// until its ready flag is set the readers scan `word_events`.
//  - `word_event_summaries`: per-source word counts and the passive words'
//    timing columns in the order the hourly reads want them;
//  - `drill_word_summaries`: per input source and stored word, how often it
//    was typed passively (as a real word, and wrong), how often in a drill,
//    and when it was last wrong in an application; the drill texts' reads
//    match their patterns against these few rows instead of the history;
//  - `overview_words`: every word of a source narrowed to what the overview's
//    whole-history reads (applications per day, words per burst, graded word
//    counts) test and sum, in time order per source, so those reads walk a
//    few small pages instead of the wide history rows;
//  - `correction_time_summaries`: per source the clean timed words counted
//    and summed per hour and length band, and the timed corrected words, so
//    that the time lost to corrections over a long window reads its hours
//    and a few in a hundred of its words. Kept from `word_event_hourly_words`,
//    so its reads want both ready;
//  - `word_corrected_counts`: per stored word its corrected passive rows,
//    which with the drill word summaries' passive counts give a word's share
//    of corrected typing over its whole history.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace tarnwick {

class Connection;
class DatabaseManager;

struct BackgroundFillRun {
    bool finished = false;
    std::int64_t writes = 0;
    double totalMs = 0;
    double longestWriteMs = 0;
};

// A summary's fill as a background job: `batch` (true once the fill is
// complete) runs in writes of ~50 ms each, so capture's words never queue long
// behind it; `ready` (a read) skips the job when there is nothing to fill.
// `stop` or the manager's quit ends it between writes and the next start goes
// on from the progress the batches saved. Never throws: a failed write leaves
// the progress of the earlier ones for the next start.
BackgroundFillRun runBackgroundFill(DatabaseManager& database, std::stop_token stop,
                                    const std::function<bool(Connection&)>& ready,
                                    const std::function<bool(Connection&)>& batch);

namespace word_event_summaries {

// The settings row that marks every stored word reflected in the summaries.
inline constexpr const char* kReadyKey = "word_event_summaries_ready";

bool ready(Connection& reader);

// Adds the words stored before the summaries existed after the fill's
// progress, at most `idSpan` ids, and saves the progress; the last batch sets
// the ready flag. Returns whether the fill is complete.
bool fillBatch(Connection& db, std::int64_t idSpan = 2'000);

// The fill as a background job (`runBackgroundFill`).
BackgroundFillRun runFill(DatabaseManager& database, std::stop_token stop = {}, std::int64_t idSpan = 2'000);

}  // namespace word_event_summaries

namespace drill_word_summaries {

// The settings row that marks every stored word reflected in the summaries.
inline constexpr const char* kReadyKey = "drill_word_summaries_ready";

bool ready(Connection& reader);

// Adds the words stored before the summaries existed after the fill's
// progress, at most `idSpan` ids, and saves the progress; the last batch sets
// the ready flag. Returns whether the fill is complete.
bool fillBatch(Connection& db, std::int64_t idSpan = 2'000);

// The fill as a background job (`runBackgroundFill`).
BackgroundFillRun runFill(DatabaseManager& database, std::stop_token stop = {}, std::int64_t idSpan = 2'000);

}  // namespace drill_word_summaries

namespace overview_words {

// The settings row that marks every stored word reflected in `overview_words`.
inline constexpr const char* kReadyKey = "overview_words_ready";

bool ready(Connection& reader);

// Adds the words stored before the table existed after the fill's progress,
// at most `idSpan` ids, and saves the progress; the last batch sets the ready
// flag. Returns whether the fill is complete.
bool fillBatch(Connection& db, std::int64_t idSpan = 2'000);

// The fill as a background job (`runBackgroundFill`).
BackgroundFillRun runFill(DatabaseManager& database, std::stop_token stop = {}, std::int64_t idSpan = 2'000);

}  // namespace overview_words

namespace correction_time_summaries {

// The settings row that marks every stored word reflected in the summaries.
inline constexpr const char* kReadyKey = "correction_time_summaries_ready";

bool ready(Connection& reader);

// Adds the words stored before the summaries existed after the fill's
// progress, at most `idSpan` ids, and saves the progress; the last batch sets
// the ready flag. Returns whether the fill is complete.
bool fillBatch(Connection& db, std::int64_t idSpan = 2'000);

// The fill as a background job (`runBackgroundFill`).
BackgroundFillRun runFill(DatabaseManager& database, std::stop_token stop = {}, std::int64_t idSpan = 2'000);

}  // namespace correction_time_summaries

namespace word_corrected_counts {

// The settings row that marks every stored word reflected in the counts.
inline constexpr const char* kReadyKey = "word_corrected_counts_ready";

bool ready(Connection& reader);

// Adds the corrected words stored before the counts existed after the fill's
// progress, and saves the progress; the last batch sets the ready flag.
// Returns whether the fill is complete. It reads through the corrected-words
// index, a few in a hundred of the rows, so a batch spans 25 times `idSpan`
// ids: about as many rows as a batch of the other fills.
bool fillBatch(Connection& db, std::int64_t idSpan = 2'000);

}  // namespace word_corrected_counts

namespace summary_fills {

// The five fills above as one background job that walks the stored words
// once: each write runs the next batch of every fill not yet complete, in the
// order above (the time lost's summaries are kept from the timing summary),
// so that a batch's words are read from the file once for all of them.
// `drillWordsFilled` runs once the drill word summaries are complete.
BackgroundFillRun runFills(DatabaseManager& database, std::stop_token stop = {},
                           const std::function<void()>& drillWordsFilled = {}, std::int64_t idSpan = 2'000);

}  // namespace summary_fills
}  // namespace tarnwick
