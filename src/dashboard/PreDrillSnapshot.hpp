#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// The drill target's standing just before a drill, compared with the result
// afterwards.
struct PreDrillSnapshot {
    std::optional<double> masteryScore;
    std::optional<std::string> campaignState;
    int targetOccurrences14d = 0;
    std::optional<double> currentOverallRealLifeWPM;
    int priorSessionCount = 0;

    bool operator==(const PreDrillSnapshot&) const = default;
};

}  // namespace tarnwick
