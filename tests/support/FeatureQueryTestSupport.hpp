#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/WordEvent.hpp"

namespace tarnwick::test {

// A word event as the capture road stores it: passive, real, uncorrected.
inline WordEvent typedWord(std::int64_t timestamp, const std::string& word,
                           std::optional<std::string> inputSourceId = std::string("X"),
                           std::optional<std::string> appBundleId = std::string("com.example.editor")) {
    WordEvent event;
    event.timestamp = timestamp;
    event.firstAttempt = event.finalWord = word;
    event.inputSourceId = std::move(inputSourceId);
    event.appBundleId = std::move(appBundleId);
    event.isRealWord = 1;
    return event;
}

// A word typed in a drill: stored under the drill pseudo-bundle.
inline WordEvent drillWord(std::int64_t timestamp, const std::string& expected, const std::string& typed) {
    WordEvent event = typedWord(timestamp, expected, std::string("X"), std::string(query_conventions::kDrillBundleId));
    event.firstAttempt = typed;
    return event;
}

inline WordEvent storeWord(Connection& db, WordEvent event) {
    return word_event_insert_queries::insertWordEvent(event, db);
}

inline std::int64_t storeDrillSession(Connection& db, std::int64_t timestamp, const std::string& targets,
                                      std::optional<std::string> targetKind, std::int64_t durationMs = 60000) {
    DrillSession session;
    session.timestamp = timestamp;
    session.drillType = "keyFocus";
    session.targets = targets;
    session.targetKind = std::move(targetKind);
    session.durationMs = durationMs;
    insertRecord(db, session);
    return *session.id;
}

inline LetterTransition keyPair(const std::string& from, const std::string& to, const std::string& inputSourceId) {
    LetterTransition pair;
    pair.fromChar = from;
    pair.toChar = to;
    pair.inputSourceId = inputSourceId;
    return pair;
}

// A key_stats_v2 row with empty flight sums, as the schema requires them.
inline KeyStat keyRow(const std::string& keyChar, std::int64_t keycode, const std::string& inputSourceId,
                      std::int64_t modifierFlags = 0) {
    KeyStat key;
    key.keyChar = keyChar;
    key.keycode = keycode;
    key.inputSourceId = inputSourceId;
    key.modifierFlags = modifierFlags;
    key.sumSquaredFlightMs = 0.0;
    key.sumFlightMs = 0.0;
    key.flightCount = 0;
    return key;
}

}  // namespace tarnwick::test
