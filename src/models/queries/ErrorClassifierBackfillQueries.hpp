#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The error classifier backfill's reads and writes over `word_events`. Each
// runs one statement on the connection it is given and throws the
// database's error unchanged.
namespace tarnwick {
class Connection;
}

namespace tarnwick::error_classifier_backfill_queries {

// The id just before the first word at or after `cutoffMs`: the last word's
// id where none is that late, 0 without any word. Cached.
std::int64_t idBeforeFirstWordFrom(Connection& db, std::int64_t cutoffMs);

struct UnclassifiedWord {
    std::int64_t id = 0;
    std::string firstAttempt;  // "" where none is stored
    std::string finalWord;     // "" where none is stored
};
// Up to `limit` corrected passive words from `cutoffMs` on with ids after
// `afterId`, in id order, that carry neither error kinds nor a classifier's
// stamp (a stamped row keeps its verdict) and were not typed in a terminal
// (those are stored masked: their text cannot be classified). Prepared
// afresh; the statement is gone when this returns.
std::vector<UnclassifiedWord> unclassifiedCorrectedWords(Connection& db, std::int64_t cutoffMs, std::int64_t afterId,
                                                         std::int64_t limit);

// Sets the error kinds (a JSON text) of the word `id`. Cached.
void setErrorTypes(Connection& db, std::int64_t id, const std::string& errorTypes);

}  // namespace tarnwick::error_classifier_backfill_queries
