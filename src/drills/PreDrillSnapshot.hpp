#pragma once

#include <optional>
#include <string>

#include "drills/CampaignState.hpp"

namespace tarnwick {

// The drill target's standing just before a drill, compared with the result
// afterwards. The default is the snapshot of a target nothing is known about.
struct PreDrillSnapshot {
    // The learner model's score of the target, a whole percentage.
    struct Mastery {
        int value = 0;
        bool isSparse = true;
        bool graduated = false;
        bool operator==(const Mastery&) const = default;
    };

    Mastery masteryScore;
    CampaignState campaignState;
    int targetOccurrences14d = 0;
    // The target's everyday accuracy over those 14 days, percent; none without occurrences.
    std::optional<double> everydayAccuracy14d;
    std::optional<double> currentOverallRealLifeWPM;
    int priorSessionCount = 0;

    bool operator==(const PreDrillSnapshot&) const = default;
};

}  // namespace tarnwick
