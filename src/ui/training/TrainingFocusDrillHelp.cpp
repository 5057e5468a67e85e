#include "ui/training/TrainingFocusDrillHelp.hpp"

#include <cstdio>

#include "capture/LayoutResolver.hpp"
#include "diagnosis/MotorClassifier.hpp"
#include "drills/DrillTargetText.hpp"
#include "vocabulary/BigramMovementType.hpp"

namespace tarnwick {

namespace {

std::string kindSentence(TrainingFocusTarget::Kind kind) {
    switch (kind) {
        case TrainingFocusTarget::Kind::key:
            return "Builds cleaner hits on this key inside short, real-word reps.";
        case TrainingFocusTarget::Kind::move:
            return "Practices the timing between keys so nearby words stop inheriting the same miss.";
        case TrainingFocusTarget::Kind::word:
            return "Practices the full word in short bursts until the correction holds in normal typing.";
    }
    return {};
}

// Digits grouped in threes with ",", as en_US writes them, whatever the user's locale.
std::string evidenceCount(std::int64_t value) {
    const bool negative = value < 0;
    std::string digits = std::to_string(value);
    if (negative) digits.erase(0, 1);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return negative ? "-" + grouped : grouped;
}

}  // namespace

TrainingFocusDrillHelpContent trainingFocusDrillHelp(const TrainingFocusTarget& target, const std::string& layoutID) {
    TrainingFocusDrillHelpContent content;
    content.fallbackText = kindSentence(target.kind);
    if (target.kind != TrainingFocusTarget::Kind::move) return content;
    const auto letters = parseBigramLetters(target.glyph);
    if (!letters) return content;
    const auto resolution = LayoutResolver::resolve(layoutID);
    if (!resolution || resolution->positionMap.empty()) return content;
    const auto from = resolution->positionMap.find(letters->first);
    const auto to = resolution->positionMap.find(letters->second);
    if (from == resolution->positionMap.end() || to == resolution->positionMap.end()) return content;
    const auto pathology = MotorClassifier::classifyKeyPair(letters->first, letters->second, resolution->family).pathology;
    const auto movement = bigramMovementType(pathology, from->second.finger, to->second.finger);
    if (!movement) return content;
    content.vizInput =
        BigramVizView::Input{letters->first, letters->second, from->second.finger, to->second.finger, *movement};
    return content;
}

std::string trainingFocusDrillHelpText(const TrainingFocusTarget& target) {
    if (target.exerciseFormat == DrillFormat::gauntlet) {
        return "Checkpoint reps with no backspace. A wrong key restarts the current row so clean hits become "
               "automatic.";
    }
    return kindSentence(target.kind);
}

std::string trainingEvidenceVerb(TrainingFocusTarget::Kind kind) {
    switch (kind) {
        case TrainingFocusTarget::Kind::key: return "Missed";
        case TrainingFocusTarget::Kind::move: return "Breaks";
        case TrainingFocusTarget::Kind::word: return "Mistyped";
    }
    return {};
}

std::string trainingEvidenceSummary(const TrainingFocusTarget& target) {
    if (target.count < 1) return "Building recent evidence";
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.1f", target.rate);
    return trainingEvidenceVerb(target.kind) + " " + rate + "% of the time";
}

std::string trainingEvidenceCountSummary(const TrainingFocusTarget& target) {
    return evidenceCount(target.errorCount) + (target.errorCount == 1 ? " miss" : " misses") + " out of " +
           evidenceCount(target.count) + " times typed";
}

std::string trainingDrillMetaText(const TrainingFocusTarget& target) {
    const std::string minutes = std::to_string(target.duration) + " min";
    if (target.exerciseFormat == defaultFormat(target.drillType)) return minutes;
    return std::string(displayName(target.exerciseFormat)) + " · " + minutes;
}

}  // namespace tarnwick
