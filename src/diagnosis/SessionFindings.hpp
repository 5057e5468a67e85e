#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillResult.hpp"
#include "drills/DrillType.hpp"

namespace tarnwick {

// The keystroke rhythm of one drill.
struct RhythmShape {
    double cv = 0;  // coefficient of variation of the inter-key intervals
    double meanIntervalMs = 0;
    double stddevMs = 0;
    std::vector<std::string> breakerKeys;  // keys that broke the rhythm
};

// A key the drill missed at least once.
struct KeyFinding {
    std::string key;  // lower-cased
    int errorCount = 0;
    int totalCount = 0;
    double errorRate = 0;
    double avgDelayMs = 0;  // mean pause before the key
    bool operator==(const KeyFinding&) const = default;
};

// A key pair typed at least twice within 2 s.
struct BigramFinding {
    std::string bigram;  // two lower-cased keys
    double avgFlightMs = 0;
    std::optional<double> baselineFlightMs;
    double errorRate = 0;  // share of wrong second keystrokes
    int occurrences = 0;
    bool operator==(const BigramFinding&) const = default;
};

// A pause of more than 0.3 s and less than 2 s before a keystroke.
struct HesitationEvent {
    std::string key;  // case kept
    int delayMs = 0;
    int position = 0;  // index of the keystroke after the pause
    std::optional<std::string> precedingChar;
    bool operator==(const HesitationEvent&) const = default;
};

// Wrong keystrokes less than four positions apart.
struct ErrorCluster {
    int startPosition = 0;
    int endPosition = 0;
    std::vector<std::string> keys;  // case kept
    int clusterSize = 0;
    bool operator==(const ErrorCluster&) const = default;
};

// When and what the analysed drill was.
struct SessionContext {
    std::int64_t timestampMs = 0;
    int hourOfDay = 0;
    int dayOfWeek = 1;  // 1 = Sunday
    std::int64_t sessionNumber = 1;
    DrillType drillType = DrillType::keyFocus;
    std::vector<std::string> targets;
};

// The findings of one finished drill that the coaching detectors read.
struct SessionFindings {
    DrillResult result;
    RhythmShape rhythmShape;
    std::vector<KeyFinding> weakestKeys;
    std::vector<BigramFinding> weakestBigrams;
    std::vector<HesitationEvent> hesitationEvents;
    std::vector<ErrorCluster> errorClusters;
    SessionContext sessionContext;
};

}  // namespace tarnwick
