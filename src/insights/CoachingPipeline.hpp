#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "insights/CoachingDetectors.hpp"
#include "insights/CoachingTypes.hpp"
#include "models/records/InsightObservation.hpp"

namespace tarnwick {

class DatabaseManager;

// What the drill trained, from its first target; none for drills without a
// single key, pair or triple.
std::optional<AttributionTarget> drillAttributionTarget(DrillType drillType, const std::vector<std::string>& targets);

// The ranking's signal scale from the results of the user's recent drills:
// 3.0 with fewer than 20, else their population standard deviation clamped to
// 0.5 to 10.
double coachingSignalScale(const std::vector<double>& recentResults);

// A logistic of the accuracy change against the previous drill; 0.5 without one.
CoachingMood coachingMood(double accuracyPct, std::optional<double> previousAccuracyPct);

// A second insight close in score, of another type and about another target.
bool isEligibleSecondary(const RankedInsight& first, const RankedInsight& second);

bool hasUsableCoachingText(const RenderedCoaching& rendered);

// Accuracy of the drill per target, keyed by the normalised target value.
using TargetAccuracies = std::map<std::string, double>;

// Throws `std::invalid_argument` for an empty ranked list.
CoachingReport assembleCoachingReport(const std::vector<RankedInsight>& ranked, CoachingMood mood,
                                      const SessionContext& context, const TargetAccuracies& targetAccuracies);

// One coaching report from the detectors' candidates: novelty, ranking,
// report, render, tone guard and repeat avoidance, then the stored rows.
struct CoachingPipeline {
    struct Input {
        // Candidates found elsewhere; the pipeline's own detectors add theirs
        // when the finished drill is given.
        std::vector<InsightCandidate> candidates;
        std::optional<FinishedDrill> drill;
        SessionContext context;
        std::int64_t sessionId = 0;
        double accuracyPct = 0;
        std::optional<double> previousAccuracyPct;
        std::vector<double> recentResults;
        TargetAccuracies targetAccuracies;
    };
    struct Outcome {
        CoachingReport report;
        RenderedCoaching rendered;
        std::vector<RankedInsight> ranked;
    };

    // Nothing when no candidate ranks. Without a database (or with one that
    // is closed) the coaching is made without history and not stored.
    static std::optional<Outcome> run(const Input& input, DatabaseManager* db);
};

}  // namespace tarnwick
