#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capture/LayoutFamily.hpp"
#include "vocabulary/KeyPosition.hpp"
#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

// The motor pathology of key pairs, key triples and modified keys, from the
// keyboard geometry of a layout and stored counts. Pure: no database, no state.
//
// Severity bits: 1 sfb on a pinky or ring finger, 2 lateral stretch, 4 scissor,
// 16 redirect without an index finger, 32 rollover.
namespace MotorClassifier {

struct Classification {
    PathologyClass pathology = PathologyClass::unclassified;
    std::int64_t severity = 0;
    bool operator==(const Classification&) const = default;
};

struct KeyPairClassification {
    std::optional<PathologyClass> pathology;
    std::int64_t severity = 0;
    bool operator==(const KeyPairClassification&) const = default;
};

struct Scored {
    double score = 0;
    std::int64_t severity = 0;
};

struct Pair {
    KeyPosition first;
    KeyPosition second;
};
struct Triple {
    KeyPosition first;
    KeyPosition second;
    KeyPosition third;
};

// The position map of a layout family.
const PositionMap& positionMap(LayoutFamily family);

KeyPairClassification classifyKeyPair(const std::string& from, const std::string& to, LayoutFamily family);

// `meanFlightMs` is infinite for a pair without flight samples.
Classification classifyTransition(const std::string& fromChar, const std::string& toChar, const PositionMap& map,
                                  std::int64_t totalCount, std::int64_t errorCount, double meanFlightMs,
                                  std::int64_t rolloverCount);

Classification classifyTrigram(const std::string& trigram, const PositionMap& map);

struct Baseline {
    std::int64_t presses = 0;
    std::int64_t errors = 0;
};
// Result `shiftChord` or `unclassified`, severity 0.
Classification classifyShiftedKey(const std::string& keyChar, std::int64_t totalPresses, std::int64_t correctPresses,
                                  const std::optional<Baseline>& baseline);
// The plain character whose row is the baseline of a modified key: the
// lower-case form of a letter, none for any other character.
std::optional<std::string> baselineCharacter(const std::string& keyChar);

// Rule primitives; each gives nothing when it does not apply.
std::optional<std::int64_t> geminate(const std::string& a, const std::string& b);
std::optional<Pair> keyPositions(const std::string& a, const std::string& b, const PositionMap& map);
bool areAdjacentFingers(FingerID a, FingerID b);
std::optional<std::int64_t> sameFingerBigram(const std::string& a, const std::string& b, const PositionMap& map);
std::optional<Scored> lateralStretch(const std::string& a, const std::string& b, const PositionMap& map);
std::optional<Scored> scissor(const std::string& a, const std::string& b, const PositionMap& map);
std::optional<Classification> stretchClass(const std::string& a, const std::string& b, const PositionMap& map);
std::optional<std::int64_t> rollover(const std::string& a, const std::string& b, const PositionMap& map,
                                     std::int64_t totalCount, std::int64_t errorCount, std::int64_t rolloverCount,
                                     double meanFlightMs);
bool isSameHand(FingerID a, FingerID b, FingerID c);
std::optional<Triple> keyPositions(const std::string& a, const std::string& b, const std::string& c,
                                   const PositionMap& map);
std::optional<std::int64_t> redirect(const std::string& a, const std::string& b, const std::string& c,
                                     const PositionMap& map);

}  // namespace MotorClassifier
}  // namespace tarnwick
