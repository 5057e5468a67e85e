#include "app/DrillScreenChoice.hpp"

#include "drills/DrillTargetText.hpp"

namespace tarnwick {

std::string_view screenName(DrillScreenKind kind) {
    switch (kind) {
        case DrillScreenKind::trainingDrill: return "TrainingDrillView";
        case DrillScreenKind::contrastDrill: return "ContrastDrillView";
        case DrillScreenKind::fingerReachDrill: return "FingerReachDrillView";
        case DrillScreenKind::flashCardDrill: return "FlashCardDrillView";
        case DrillScreenKind::gauntletDrill: return "GauntletDrillView";
        case DrillScreenKind::speedLadderDrill: return "SpeedLadderDrillView";
    }
    return "TrainingDrillView";
}

DrillScreenChoice chooseDrillScreen(const DrillDiagnosis& diagnosis, const std::string& drillText,
                                    const DrillLaunchContext& context, bool allowDrillCorrections) {
    DrillScreenChoice choice;
    choice.drillText = drillText;
    switch (diagnosis.exerciseFormat) {
        case DrillFormat::classic:
            choice.kind = DrillScreenKind::trainingDrill;
            choice.allowsOnboardingExit = !context.persistsResults;
            break;
        case DrillFormat::flashCards:
            if (diagnosis.drillType == DrillType::contrast) {
                choice.kind = DrillScreenKind::contrastDrill;
                choice.allowCorrections = allowDrillCorrections;
            } else if (diagnosis.drillType == DrillType::fingerReach) {
                choice.kind = DrillScreenKind::fingerReachDrill;
                choice.allowCorrections = allowDrillCorrections;
            } else {
                choice.kind = DrillScreenKind::flashCardDrill;
                choice.allowCorrections = true;
            }
            break;
        case DrillFormat::gauntlet: choice.kind = DrillScreenKind::gauntletDrill; break;
        case DrillFormat::speedLadder:
            choice.kind = DrillScreenKind::speedLadderDrill;
            choice.words = speedLadderWords(drillText);
            choice.targetKey = speedLadderTargetKey(diagnosis);
            choice.referenceWPM = kSpeedLadderReferenceWPM;
            break;
    }
    return choice;
}

std::vector<std::string> speedLadderWords(std::string_view drillText) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= drillText.size()) {
        auto space = drillText.find(' ', start);
        if (space == std::string_view::npos) space = drillText.size();
        if (space > start) words.emplace_back(drillText.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

std::string speedLadderTargetKey(const DrillDiagnosis& diagnosis) {
    return firstFoldedLetter(diagnosis.target).value_or(kSpeedLadderFallbackKey);
}

}  // namespace tarnwick
