#pragma once

#include <optional>
#include <string>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"

namespace tarnwick {

// The three coaching lines of a finished drill, as the results screen shows them.
struct ResultsCoachingLines {
    std::string headline;
    std::string subline;
    std::string insight;

    bool operator==(const ResultsCoachingLines&) const = default;
};

// What the results screen shows for a drill: the hero number and its
// caption, the coaching lines and the switches of its sections. Pure.
struct ResultsDisplayConfig {
    std::string heroLabel;
    std::string heroUnit;
    double heroValue = 0;
    bool heroIsAccuracy = false;
    // The hero is the drill's target's own figure, not the accuracy or speed a
    // stored session row keeps: its change needs the last session's words.
    bool heroIsTargetFigure = false;
    std::string headline;
    std::string subline;
    std::string insight;
    std::string speedCardTitle;
    bool showGauntletLayout = false;
    bool showSparkline = false;
    bool showDelta = false;
    bool showPBBadge = false;
    bool showNextDrill = false;
    bool showKeyBreakdown = false;
    bool showPartialAccuracy = false;
    bool showPartialWPM = false;
    bool skipAsyncLoading = false;
    bool isStandardDrill = false;

    bool operator==(const ResultsDisplayConfig&) const = default;

    // `coaching` is none while it is being worked out.
    static ResultsDisplayConfig make(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                     const std::optional<ResultsCoachingLines>& coaching);

    static bool isAccuracyLed(DrillType type);
    static bool isStandard(const DrillResult& result, const DrillDiagnosis& diagnosis);
};

}  // namespace tarnwick
