#pragma once

// The word event summaries: per-source word counts and the passive words'
// timing columns in the order the hourly reads want them, kept by triggers on
// `word_events`. A database upgraded to them holds their tables empty; the
// history stored before is added in short batches by a background job, and
// until the ready flag is set the readers count and scan `word_events`.
#include <cstdint>
#include <stop_token>

namespace tarnwick {

class Connection;
class DatabaseManager;

namespace word_event_summaries {

// The settings row that marks every stored word reflected in the summaries.
inline constexpr const char* kReadyKey = "word_event_summaries_ready";

bool ready(Connection& reader);

// Adds the words stored before the summaries existed after the fill's
// progress, at most `idSpan` ids, and saves the progress; the last batch sets
// the ready flag. Returns whether the fill is complete.
bool fillBatch(Connection& db, std::int64_t idSpan = 2'000);

struct FillRun {
    bool finished = false;
    std::int64_t writes = 0;
    double totalMs = 0;
    double longestWriteMs = 0;
};
// The fill as a background job: writes of ~50 ms each, so capture's words
// never queue long behind it; `stop` or the manager's quit ends it between
// writes and the next start goes on from the saved progress. Never throws: a
// failed write leaves the progress of the earlier ones for the next start.
FillRun runFill(DatabaseManager& database, std::stop_token stop = {}, std::int64_t idSpan = 2'000);

}  // namespace word_event_summaries
}  // namespace tarnwick
