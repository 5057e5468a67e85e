#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The word events the language re-score reads and re-scores, and the days
// it and the average-speed backfill rebuild. Each function runs one cached
// statement per call on the connection it is given and throws the database's
// error unchanged; the update needs the writer. Days are local "yyyy-MM-dd"
// keys, as SQLite's 'localtime' gives them.
namespace tarnwick::re_score_language_queries {

// A stored passive word, as the re-score judges it.
struct StoredWord {
    std::int64_t id = 0;
    std::int64_t timestamp = 0;  // milliseconds since 1970
    std::string finalWord;       // '' for none
    std::optional<std::string> matchedLanguage;
};
// The passive words typed from `fromMs` to `toMs` (both included), oldest first.
std::vector<StoredWord> passiveWordsBetween(Connection& db, std::int64_t fromMs, std::int64_t toMs);

// What a word is stored with once re-scored.
struct WordScoring {
    std::int64_t id = 0;
    bool wasMisspelled = false;
    std::int64_t isRealWord = 0;
    std::optional<std::string> matchedLanguage;
};
void updateWordScoring(Connection& db, const WordScoring& scoring);

// The days of every word event from `sinceMs` on, ascending.
std::vector<std::string> wordDaysSince(Connection& db, std::int64_t sinceMs);
// The days from the local day of `sinceMs` on whose daily rows lack an average speed, ascending.
std::vector<std::string> daysWithoutAverageWpmSince(Connection& db, std::int64_t sinceMs);
// Whether a passive word was typed on `day`; index seeks only, never a pass over the table.
bool dayHasPassiveWords(Connection& db, const std::string& day);

}  // namespace tarnwick::re_score_language_queries
