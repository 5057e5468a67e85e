#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// Where a target stands in its campaign before a drill.
struct CampaignState {
    enum class Kind { rising, stuck, graduated, firstEver, suppressed };
    Kind kind = Kind::firstEver;
    int deltaPoints = 0;   // rising
    int flatSessions = 0;  // stuck
    int sessionCount = 0;  // graduated
    int daysElapsed = 0;   // graduated

    static CampaignState rising(int deltaPoints) { return {Kind::rising, deltaPoints, 0, 0, 0}; }
    static CampaignState stuck(int flatSessions) { return {Kind::stuck, 0, flatSessions, 0, 0}; }
    static CampaignState graduated(int sessionCount, int daysElapsed) {
        return {Kind::graduated, 0, 0, sessionCount, daysElapsed};
    }
    static CampaignState firstEver() { return {Kind::firstEver, 0, 0, 0, 0}; }
    static CampaignState suppressed() { return {Kind::suppressed, 0, 0, 0, 0}; }
    bool operator==(const CampaignState&) const = default;
};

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
    std::optional<double> currentOverallRealLifeWPM;
    int priorSessionCount = 0;

    bool operator==(const PreDrillSnapshot&) const = default;
};

}  // namespace tarnwick
