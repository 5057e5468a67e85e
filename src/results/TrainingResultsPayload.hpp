#pragma once

#include <optional>
#include <string>

#include "diagnosis/RhythmClassifier.hpp"
#include "diagnosis/SlipClassifier.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillRepSeries.hpp"
#include "drills/DrillResult.hpp"
#include "drills/PreDrillSnapshot.hpp"
#include "results/DrillResultCopy.hpp"

namespace tarnwick {

// The chip beside the accuracy number: a numeric gain or a short evidence note.
struct DrillDeltaChip {
    enum class Kind { delta, evidenceTag };
    Kind kind = Kind::evidenceTag;
    std::string text;

    bool operator==(const DrillDeltaChip&) const = default;
};

// Everything the results screen shows at its first frame, without the
// database: the rep series, slips, rhythm, verdict, chip and verdict copy.
struct TrainingResultsPayload {
    std::optional<DrillRepSeries> series;
    std::optional<SlipClassifier::Result> slip;
    std::optional<RhythmClassifier::Result> rhythm;
    ResultVerdict verdict = ResultVerdict::shaky;
    std::optional<DrillDeltaChip> deltaChip;
    DrillResultCopy::Selection headline;
    DrillResultCopy::Selection subcopy;

    // Reads the copy history only; never fails. A snapshot without a mastery
    // score counts as sparse.
    // `keyPositions`: the current layout's key positions, none when it has none.
    static TrainingResultsPayload make(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                       const PreDrillSnapshot& snapshot, const DrillResultCopy::History& history,
                                       const std::optional<PositionMap>& keyPositions = std::nullopt);

    // The accuracy the drill's target had before it, whole percent, that the
    // results compare with: the drill header's figure when it shows an
    // accuracy, else the everyday 14-day accuracy; none without either.
    static std::optional<int> baselineAccuracyOf(const DrillDiagnosis& diagnosis, const PreDrillSnapshot& snapshot);

    // `targetAccuracy` none: the drill never typed its target.
    static ResultVerdict verdictOf(const DrillResult& result, const std::optional<DrillRepSeries>& series,
                                   const PreDrillSnapshot& snapshot, std::optional<int> targetAccuracy,
                                   const std::optional<SlipClassifier::Result>& slip);
};

}  // namespace tarnwick
