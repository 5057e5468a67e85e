#pragma once

#include <string>

#include "tests/support/FeatureQueryFixture.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"

namespace tarnwick::test {

// Statistics and drill rows for the drill queries.
inline void storeKeyStat(Connection& db, const std::string& key, std::int64_t keycode, std::int64_t presses,
                         double confidence, const std::string& source = "us", std::int64_t modifierFlags = 0) {
    KeyStat stat;
    stat.keyChar = key;
    stat.keycode = keycode;
    stat.totalPresses = presses;
    stat.correctPresses = static_cast<std::int64_t>(static_cast<double>(presses) * confidence);
    stat.confidenceScore = confidence;
    stat.inputSourceId = source;
    stat.modifierFlags = modifierFlags;
    stat.sumFlightMs = stat.sumSquaredFlightMs = 0.0;
    stat.flightCount = 0;
    saveRecord(db, stat);
}

inline void storeTransition(Connection& db, const std::string& from, const std::string& to, std::int64_t total,
                            double errorRate, const std::string& source = "us") {
    LetterTransition transition;
    transition.fromChar = from;
    transition.toChar = to;
    transition.inputSourceId = source;
    transition.totalCount = total;
    transition.errorRate = errorRate;
    saveRecord(db, transition);
}

inline DrillSession drillSession(std::optional<std::string> payload = std::nullopt) {
    DrillSession session;
    session.timestamp = 1000;
    session.drillType = "keyDrill";
    session.targets = "e";
    session.targetPayload = std::move(payload);
    return session;
}

inline DrillBaseline storeBaseline(Connection& db, const std::string& pattern, PatternType type, double value,
                                   std::int64_t count = 0, const std::string& source = "us") {
    DrillSession session = drillSession();
    insertRecord(db, session);
    DrillBaseline baseline{std::nullopt, *session.id, pattern, type, source, value, count, 1000};
    insertRecord(db, baseline);
    return baseline;
}

}  // namespace tarnwick::test
