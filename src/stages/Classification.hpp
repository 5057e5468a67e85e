#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "models/records/RecordMapping.hpp"
#include "stages/Stage.hpp"

namespace tarnwick {

// What kind of practice helps most at the user's current stage.
enum class TrainingRegime { motorConsolidation, motorPolish, outerLoopTraining, sportPolish };

template <>
struct EnumRawValues<TrainingRegime> {
    static constexpr std::array<std::string_view, 4> texts{"motorConsolidation", "motorPolish", "outerLoopTraining",
                                                           "sportPolish"};
};

// `confirmed` once every dial of the stage is met.
enum class ClassificationState { provisional, confirmed };

template <>
struct EnumRawValues<ClassificationState> {
    static constexpr std::array<std::string_view, 2> texts{"provisional", "confirmed"};
};

// How far one condition of a stage is met. `percentComplete` is a fraction
// from 0 to 1; `reason` says why a dial cannot be judged.
struct DialOutcome {
    enum class Kind { met, inProgress, missing };
    Kind kind = Kind::missing;
    double observed = 0;
    double threshold = 0;
    double percentComplete = 0;
    std::string reason;

    static DialOutcome met(double observed, double threshold) { return {Kind::met, observed, threshold, 0, {}}; }
    static DialOutcome inProgress(double observed, double threshold, double percentComplete) {
        return {Kind::inProgress, observed, threshold, percentComplete, {}};
    }
    static DialOutcome missing(std::string reason) { return {Kind::missing, 0, 0, 0, std::move(reason)}; }

    bool isMet() const { return kind == Kind::met; }

    // Same case and equal payload; floating-point equality, so NaN never matches.
    friend bool operator==(const DialOutcome& a, const DialOutcome& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
            case Kind::met: return a.observed == b.observed && a.threshold == b.threshold;
            case Kind::inProgress:
                return a.observed == b.observed && a.threshold == b.threshold &&
                       a.percentComplete == b.percentComplete;
            case Kind::missing: return a.reason == b.reason;
        }
        return false;
    }
};

struct DialStatus {
    DialOutcome averageWPM;
    DialOutcome accuracy;
    DialOutcome rhythm;
    DialOutcome window;
    DialOutcome crater;

    bool allMet() const {
        return averageWPM.isMet() && accuracy.isMet() && rhythm.isMet() && window.isMet() && crater.isMet();
    }
    bool operator==(const DialStatus&) const = default;
};

// The user's classified skill at one moment. Two classifications computed
// from the same inputs at different instants differ by `computedAt`.
struct Classification {
    std::optional<Stage> stage;
    TrainingRegime regime = TrainingRegime::sportPolish;
    ClassificationState state = ClassificationState::provisional;
    DialStatus dials;
    double confidence = 0;
    int classifierVersion = 0;
    std::chrono::system_clock::time_point computedAt;
    std::string inputFingerprint;

    bool operator==(const Classification&) const = default;
};

inline constexpr std::string_view kFlowBelowFloorReason = "Flow WPM below floor (40)";

// Met with the floor of the highest stage at or below `wpm`; missing below 40.
DialOutcome averageWPMDial(double wpm);

}  // namespace tarnwick
