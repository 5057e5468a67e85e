#pragma once

#include <optional>
#include <string>

#include "training/TrainingSnapshot.hpp"
#include "ui/keyboard/BigramVizView.hpp"

namespace tarnwick {

// What the target card's drill-help column shows: the movement of a key move
// placed on the keyboard layout (`vizInput`), else a sentence on what the drill
// trains.
struct TrainingFocusDrillHelpContent {
    std::string fallbackText;
    std::optional<BigramVizView::Input> vizInput;
    bool operator==(const TrainingFocusDrillHelpContent&) const = default;
};

// The kind's sentence, and for a key move whose two letters sit on `layoutID`
// and whose movement has a type, the movement's input.
TrainingFocusDrillHelpContent trainingFocusDrillHelp(const TrainingFocusTarget& target, const std::string& layoutID);

// The sentence of the "Drill helps with" card: the checkpoint sentence for a
// gauntlet, else the kind's.
std::string trainingFocusDrillHelpText(const TrainingFocusTarget& target);

// The target card's texts.
// "Building recent evidence" before the target was typed, else "Breaks 12.5% of the time".
std::string trainingEvidenceSummary(const TrainingFocusTarget& target);
// "12 misses out of 1,234 times typed" (en_US grouping whatever the locale).
std::string trainingEvidenceCountSummary(const TrainingFocusTarget& target);
// "Missed", "Breaks" or "Mistyped".
std::string trainingEvidenceVerb(TrainingFocusTarget::Kind kind);
// "4 min", or "Gauntlet · 5 min" when the format is not the drill's usual one.
std::string trainingDrillMetaText(const TrainingFocusTarget& target);

}  // namespace tarnwick
