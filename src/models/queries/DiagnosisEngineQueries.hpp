#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The motor pathology sweep's statements over `letter_trigrams`,
// `letter_transitions`, `key_stats_v2`, `motor_classifier_version_state` and
// the words' transpositions. Each runs one statement on the connection it is
// given, inside the caller's transaction, and throws the database's error
// unchanged; the writes need the writer.
namespace tarnwick::diagnosis_engine_queries {

// Adds one observation of `trigram` to the source's row (an error when
// `error` is 1), created unclassified where it is new. Cached.
void recordTrigram(Connection& db, const std::string& inputSourceId, const std::string& trigram, std::int64_t error,
                   std::int64_t timestampMs);

struct PendingTrigram {
    std::int64_t rowid = 0;
    std::string trigram;
    std::string inputSourceId;
};
// The trigrams without a class. Prepared afresh.
std::vector<PendingTrigram> unclassifiedTrigrams(Connection& db);
// Stores the class of the trigram row `rowid`. Cached.
void setTrigramPathology(Connection& db, std::int64_t rowid, PathologyClass pathology, std::int64_t severity);

// A passive word listing a transposition among its errors; the texts are
// valid during the visit only.
struct TranspositionWord {
    std::optional<std::string_view> inputSourceId;
    std::string_view finalWord;
    std::string_view errorPositions;  // a JSON array of integers
    std::string_view errorTypes;      // a JSON array of texts
};
// The words with afterId < id <= throughId that list a transposition, passive
// or of the legacy classifiers, outside the drill window; handed to `visit`
// in the statement's order. Prepared afresh.
void forEachTranspositionWord(Connection& db, std::int64_t afterId, std::int64_t throughId,
                              const std::function<void(const TranspositionWord&)>& visit);

// A key pair to classify, with its counts and flight sums.
struct TransitionToClassify {
    std::int64_t rowid = 0;
    std::string fromChar, toChar, inputSourceId;
    std::int64_t errorCount = 0, totalCount = 0;
    double sumFlightMs = 0;        // 0 where none is stored
    std::int64_t flightCount = 0;  // 0 where none is stored
};
// The pairs never classified, classified by a version before
// `classifierVersion`, or unclassified. Prepared afresh.
std::vector<TransitionToClassify> transitionsToClassify(Connection& db, std::int64_t classifierVersion);
// Whether there is such a pair. Cached.
bool hasTransitionsToClassify(Connection& db, std::int64_t classifierVersion);
// Stores the class of the pair row `rowid`, with the version and the layout
// family (its raw text) it was classified under. Cached.
void setTransitionPathology(Connection& db, std::int64_t rowid, PathologyClass pathology, std::int64_t severity,
                            std::int64_t classifierVersion, std::string_view layoutFamily);
// Records a completed run of `classifierVersion` at `nowMs`. Cached.
void recordClassifierRun(Connection& db, std::int64_t classifierVersion, std::int64_t nowMs,
                         std::string_view snapshotHash);

// A key's press counts, with the modifiers it was typed with.
struct KeyPresses {
    std::int64_t rowid = 0;
    std::string keyChar, inputSourceId;
    std::int64_t modifierFlags = 0, totalPresses = 0, correctPresses = 0;
};
// The keys never classified, unclassified or classed as shift chords.
// Prepared afresh.
std::vector<KeyPresses> shiftedKeyCandidates(Connection& db);
// Every key. Prepared afresh.
std::vector<KeyPresses> allKeyPresses(Connection& db);
// Stores the class of the key row `rowid`. Cached.
void setKeyPathology(Connection& db, std::int64_t rowid, PathologyClass pathology, std::int64_t severity);

}  // namespace tarnwick::diagnosis_engine_queries
