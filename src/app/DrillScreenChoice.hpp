#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/TrainingPhase.hpp"

namespace tarnwick {

// The drill screens a drill route can show.
enum class DrillScreenKind { trainingDrill, contrastDrill, fingerReachDrill, flashCardDrill, gauntletDrill, speedLadderDrill };

std::string_view screenName(DrillScreenKind kind);

// What the window builds for a drill route: the screen and what it is handed
// besides its callbacks.
struct DrillScreenChoice {
    DrillScreenKind kind = DrillScreenKind::trainingDrill;
    std::string drillText;
    double startDelay = 0;
    bool allowsOnboardingExit = false;       // the classic screen: a preview may be left like onboarding
    std::optional<bool> allowCorrections;    // the flash-card screens' engine
    // The speed ladder: its words, target key and reference speed.
    std::vector<std::string> words;
    std::string targetKey;
    double referenceWPM = 0;
    double startingWPM() const { return referenceWPM * 0.6; }
};

inline constexpr double kSpeedLadderReferenceWPM = 60.0;
inline constexpr const char* kSpeedLadderFallbackKey = "k";

// The screen for a drill, by its format first and its type second.
// `allowDrillCorrections` is the user's setting of that name.
DrillScreenChoice chooseDrillScreen(const DrillDiagnosis& diagnosis, const std::string& drillText,
                                    const DrillLaunchContext& context, bool allowDrillCorrections);

// The speed ladder's words: the text split at spaces, empty pieces dropped;
// line breaks stay inside words.
std::vector<std::string> speedLadderWords(std::string_view drillText);
// The first folded letter of the target, or "k".
std::string speedLadderTargetKey(const DrillDiagnosis& diagnosis);

}  // namespace tarnwick
