#include "results/ResultsDisplayConfig.hpp"

#include "drills/DrillTargetMetadata.hpp"
#include "results/TargetAccuracyMeasures.hpp"
#include "results/TrainingResultsFigures.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

std::string partialHeadline(const DrillResult& result) {
    const double completed = result.wordsCompleted.value_or(0);
    const double share = result.totalWordCount >= 1 ? completed / result.totalWordCount : 0;
    if (result.totalWordCount < 1 || share < 0.2) return "Didn't feel right? No worries -- that one doesn't count.";
    if (share < 0.7) return "Bailed halfway. Here's what we caught before you left.";
    return "So close! Here's how you were doing.";
}

ResultsDisplayConfig partialConfig(const DrillResult& result) {
    ResultsDisplayConfig config;
    if (result.exerciseFormat == DrillFormat::gauntlet) {
        config.heroLabel = "CHECKPOINT";
        config.heroUnit = "/ 5";
        config.heroValue = result.gauntletCheckpointSplitsMs ? result.gauntletCheckpointSplitsMs->size() : 0;
    } else {
        config.heroLabel = "WORDS";
        config.heroUnit = "/ " + std::to_string(result.totalWordCount);
        config.heroValue = result.wordsCompleted.value_or(0);
    }
    config.headline = partialHeadline(result);
    config.insight = formatCompactDuration(result.timeSeconds) + " spent";
    config.speedCardTitle = "PARTIAL";
    const bool enoughWords = result.wordsCompleted && *result.wordsCompleted > 4;
    config.showPartialAccuracy = enoughWords;
    config.showPartialWPM = enoughWords;
    config.skipAsyncLoading = true;
    return config;
}

void setHero(ResultsDisplayConfig& config, const DrillResult& result, const DrillDiagnosis& diagnosis) {
    const bool accuracyLed = ResultsDisplayConfig::isAccuracyLed(result.drillType);
    config.heroIsAccuracy = accuracyLed;
    config.heroUnit = accuracyLed ? "%" : "";
    // A standard drill leads with its target, unless it never typed it.
    if (config.isStandardDrill && TargetAccuracyMeasures::targetTyped(result, diagnosis)) {
        const auto metadata = diagnosis.targetMetadata();
        // Several words share one figure: it is the set's, named as the drill header names it.
        const bool wordSet = result.drillType == DrillType::wordReplay && diagnosis.targets().size() > 1;
        config.heroLabel = wordSet ? text::uppercased(diagnosis.targetLabel()) : TrainingResultsFigures::pairLabel(metadata);
        config.heroValue = TrainingResultsFigures::computeTargetAccuracy(result, metadata.components);
        // A word drill's figure is its own accuracy, the one its stored session keeps.
        config.heroIsTargetFigure = result.drillType != DrillType::wordReplay;
        return;
    }
    if (accuracyLed) {
        config.heroLabel = "ACCURACY";
        config.heroValue = result.accuracy;
        return;
    }
    config.heroValue = result.wpm;
    switch (result.drillType) {
        case DrillType::slowBurn: config.heroLabel = "PACE"; break;
        case DrillType::rhythmBuilder: config.heroLabel = "AVG PACE"; break;
        case DrillType::speedLadder: config.heroLabel = "CLEAN-SPEED CEILING"; break;
        default: config.heroLabel = "YOUR SPEED"; break;
    }
}

}  // namespace

bool ResultsDisplayConfig::isAccuracyLed(DrillType type) {
    switch (type) {
        case DrillType::keyFocus:
        case DrillType::bigramFlow:
        case DrillType::trigramFlow:
        case DrillType::wordReplay:
        case DrillType::symbolDrill:
        case DrillType::codeDrill:
        case DrillType::fingerDrill:
        case DrillType::fingerReach:
        case DrillType::contrast: return true;
        default: return false;
    }
}

bool ResultsDisplayConfig::isStandard(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    if (result.exerciseFormat == DrillFormat::gauntlet) return false;
    if (!isAccuracyLed(result.drillType) || result.drillType == DrillType::fingerDrill) return false;
    const auto kind = diagnosis.targetMetadata().kind;
    return kind != DrillTargetKind::mode && kind != DrillTargetKind::raw;
}

ResultsDisplayConfig ResultsDisplayConfig::make(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                                const std::optional<ResultsCoachingLines>& coaching) {
    if (result.completionReason == DrillCompletionReason::manualExit) return partialConfig(result);
    ResultsDisplayConfig config;
    config.isStandardDrill = isStandard(result, diagnosis);
    setHero(config, result, diagnosis);
    if (coaching) {
        config.headline = coaching->headline;
        config.subline = coaching->subline;
        config.insight = coaching->insight;
    } else {
        config.headline = "Analyzing your results...";
        config.insight = "You're building consistency one session at a time.";
    }
    config.speedCardTitle = "SPEED";
    config.showGauntletLayout = result.exerciseFormat == DrillFormat::gauntlet;
    config.showPBBadge = !config.showGauntletLayout;
    config.showSparkline = config.showDelta = config.showKeyBreakdown = true;
    config.showNextDrill = !config.isStandardDrill;
    return config;
}

}  // namespace tarnwick
