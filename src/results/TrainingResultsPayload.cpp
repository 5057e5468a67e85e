#include "results/TrainingResultsPayload.hpp"

#include <algorithm>
#include <cmath>

#include "drills/DrillTargetMetadata.hpp"
#include "results/TargetAccuracyMeasures.hpp"
#include "results/TrainingResultsFigures.hpp"

namespace tarnwick {

namespace {

constexpr int kMasteredAccuracy = 90;
constexpr int kEverydayOccurrencesForDelta = 30;

bool isSparse(const PreDrillSnapshot& snapshot) { return snapshot.masteryScore.isSparse; }

struct Delta {
    std::optional<DrillDeltaChip> chip;
    std::optional<int> delta;
};

Delta deltaOf(const PreDrillSnapshot& snapshot, std::optional<int> baseline, int accuracy, const std::string& pair) {
    if (isSparse(snapshot)) return {DrillDeltaChip{DrillDeltaChip::Kind::evidenceTag, "first read"}, std::nullopt};
    if (snapshot.targetOccurrences14d < kEverydayOccurrencesForDelta || !baseline) {
        return {DrillDeltaChip{DrillDeltaChip::Kind::evidenceTag, "not enough everyday " + pair + " yet"},
                std::nullopt};
    }
    const int gain = accuracy - *baseline;
    if (gain < 1) return {};
    return {DrillDeltaChip{DrillDeltaChip::Kind::delta, "▲ +" + std::to_string(gain)}, gain};
}

}  // namespace

std::optional<int> TrainingResultsPayload::baselineAccuracyOf(const DrillDiagnosis& diagnosis,
                                                              const PreDrillSnapshot& snapshot) {
    const auto whole = [](double value) { return static_cast<int>(std::trunc(std::clamp(value, 0.0, 100.0))); };
    if (diagnosis.baselineMeasure == BaselineMeasure::accuracy && std::isfinite(diagnosis.baselineAccuracy)) {
        return whole(diagnosis.baselineAccuracy);
    }
    if (snapshot.everydayAccuracy14d) return whole(*snapshot.everydayAccuracy14d);
    return std::nullopt;
}

ResultVerdict TrainingResultsPayload::verdictOf(const DrillResult& result, const std::optional<DrillRepSeries>& series,
                                                const PreDrillSnapshot& snapshot, std::optional<int> measuredAccuracy,
                                                const std::optional<SlipClassifier::Result>& slip) {
    if (result.completionReason == DrillCompletionReason::manualExit) return ResultVerdict::escapedEarly;
    // A drill whose text ran out was finished, even when a merged word left fewer reps than slots.
    if (result.completionReason != DrillCompletionReason::textExhausted && series &&
        static_cast<int>(series->reps.size()) < series->totalCount) {
        return ResultVerdict::escapedEarly;
    }
    if (!measuredAccuracy) return ResultVerdict::notMeasured;
    if (isSparse(snapshot)) return ResultVerdict::firstLook;
    const int targetAccuracy = *measuredAccuracy;
    const bool slipped = slip && slip->slipCount > 1;
    if (snapshot.campaignState.kind == CampaignState::Kind::graduated && targetAccuracy >= kMasteredAccuracy && !slipped) {
        return ResultVerdict::mastered;
    }
    return targetAccuracy >= kMasteredAccuracy ? ResultVerdict::notMastered : ResultVerdict::shaky;
}

TrainingResultsPayload TrainingResultsPayload::make(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                                    const PreDrillSnapshot& snapshot,
                                                    const DrillResultCopy::History& history,
                                                    const std::optional<PositionMap>& keyPositions) {
    TrainingResultsPayload payload;
    const auto metadata = diagnosis.targetMetadata();
    const std::string pair = TrainingResultsFigures::pairLabel(metadata);
    const int accuracy = static_cast<int>(
        std::trunc(std::clamp(TrainingResultsFigures::computeTargetAccuracy(result, metadata.components), 0.0, 100.0)));
    const bool measured = TargetAccuracyMeasures::targetTyped(result, diagnosis);

    payload.series = DrillRepSeries::tryBuild(result);
    if (payload.series) payload.slip = SlipClassifier::classify(payload.series->reps, result.keyErrors, keyPositions);
    payload.verdict = verdictOf(result, payload.series, snapshot, measured ? std::optional(accuracy) : std::nullopt,
                                payload.slip);
    if (payload.series) {
        payload.rhythm = RhythmClassifier::classify(result.consistencyCV, payload.series->reps,
                                                    payload.verdict == ResultVerdict::firstLook,
                                                    payload.verdict == ResultVerdict::escapedEarly,
                                                    payload.verdict == ResultVerdict::mastered);
    }
    // Nothing typed on the target: no change to show, and no claim about it.
    const auto baseline = baselineAccuracyOf(diagnosis, snapshot);
    const Delta delta = measured ? deltaOf(snapshot, baseline, accuracy, pair)
                                 : Delta{DrillDeltaChip{DrillDeltaChip::Kind::evidenceTag, "not measured"}, std::nullopt};
    payload.deltaChip = delta.chip;

    DrillResultCopy::Data data;
    data.pair = pair;
    data.accuracy = accuracy;
    if (!isSparse(snapshot)) data.baselineAccuracy = baseline;
    data.delta = delta.delta;
    data.hasValidDelta = delta.delta.has_value();
    if (payload.series) {
        data.cleanCount = payload.series->cleanCount();
        data.totalCount = payload.series->totalCount;
        data.completedCount = static_cast<int>(payload.series->reps.size());
    }
    data.slipCount = payload.slip ? payload.slip->slipCount : 0;
    payload.headline = DrillResultCopy::headline(payload.verdict, data, history);
    payload.subcopy = DrillResultCopy::subcopy(payload.verdict, data, history);
    return payload;
}

}  // namespace tarnwick
