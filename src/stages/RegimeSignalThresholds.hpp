#pragma once

#include "stages/Classification.hpp"

namespace tarnwick {

// The versioned numbers the stage classifier compares typing signals with.
// `version` is stamped on every classification and snapshot.
struct RegimeSignalThresholds {
    int version = 0;
    double accuracyNetThreshold = 0;
    double accuracyRawThreshold = 0;
    double rhythmCVThreshold = 0;
    int windowMinDays = 0;
    int windowMinSessions = 0;
    double craterFloorMultiplier = 0;
    double motorConsolidationCutoff = 0;
    double motorPolishCutoff = 0;
    double outerLoopCutoff = 0;  // ms

    bool operator==(const RegimeSignalThresholds&) const = default;

    // The one set in use.
    static constexpr RegimeSignalThresholds current() {
        return {4, 0.97, 0.98, 0.3, 14, 10, 0.9, 0.45, 0.3, 350.0};
    }
};

// The window dial: met once both days and sessions reach their minimum; its
// observed value and threshold are always sessions, its progress also
// reflects the days.
DialOutcome evaluateWindowGate(int observedDays, int observedSessions, const RegimeSignalThresholds& thresholds);

}  // namespace tarnwick
