#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "coaching/CoachingTypes.hpp"
#include "coaching/pipeline/SessionDetectors.hpp"
#include "diagnosis/SessionFindings.hpp"
#include "models/records/InsightObservation.hpp"
#include "stages/Classification.hpp"

namespace tarnwick {

class DatabaseManager;

// After a drill: findings, the coaching detectors, novelty, ranking, the
// report, its text and the stored observation. Every step is injected; a
// failing step is logged and replaced, so a drill always gets coaching
// ("Session complete." at worst). Runs off the GUI thread.
struct AnalysisOrchestrator {
    using DetectorRun = std::function<std::optional<InsightCandidate>(const CoachingReads&, const SessionFindings&)>;
    struct DetectorSpec {
        InsightType type = InsightType::hesitation;
        DetectorRun run;
    };

    // What the standard detectors read of the desktop's state, taken on the
    // GUI thread before the analysis starts.
    struct Environment {
        std::optional<TrainingRegime> regime;
        std::string inputSourceId;
    };

    struct Dependencies {
        std::vector<DetectorSpec> detectors;  // in priority order
        std::function<SessionFindings(const DrillResult&, const SessionContext&)> buildFindings;
        std::function<std::vector<InsightObservation>(DatabaseManager*, int count)> fetchRecentObservations;
        std::function<std::vector<InsightCandidate>(const std::vector<InsightCandidate>&,
                                                    const std::vector<InsightObservation>&)>
            applyNovelty;
        std::function<std::vector<RankedInsight>(const std::vector<InsightCandidate>&, DrillType,
                                                 const std::optional<AttributionTarget>&, double noise)>
            rank;
        std::function<CoachingReport(const std::vector<RankedInsight>&, const SessionFindings&,
                                     const std::vector<InsightCandidate>&, CoachingMood)>
            assembleReport;
        std::function<RenderedCoaching(const CoachingReport&)> render;
        std::function<void(const CoachingReport&, const RenderedCoaching&, const std::vector<RankedInsight>&,
                           std::int64_t sessionId, DatabaseManager*)>
            writeObservation;
        std::function<std::int64_t(const CoachingReads&)> sessionCount;
        std::function<std::vector<DrillSessionRow>(const CoachingReads&, int limit)> recentSessions;
        std::function<std::int64_t()> nowMs;

        static Dependencies standard(const Environment& environment);
    };

    struct Analysis {
        CoachingReport report;  // the assembled report, else the fallback report
        RenderedCoaching rendered;
    };

    // The report assembly's failure on an empty ranking.
    struct NoRankedInsights : std::runtime_error {
        NoRankedInsights() : std::runtime_error("no ranked insights") {}
    };

    // Never throws.
    static Analysis analyzeSession(const DrillResult& result, const CoachingReads& reads, bool recordsObservation,
                                   const Dependencies& dependencies);

    static std::vector<DetectorSpec> standardDetectors(const Environment& environment);

    // Step helpers, public for their tests.
    static double accuracyNoise(const std::vector<DrillSessionRow>& recentNewestFirst);
    static std::optional<DrillSessionRow> previousSession(const std::vector<DrillSessionRow>& recentNewestFirst,
                                                          const DrillResult& result);
    static std::vector<InsightCandidate> runDetectors(const std::vector<DetectorSpec>& detectors,
                                                      const CoachingReads& reads, const SessionFindings& findings);
    static std::optional<InsightCandidate> fallbackCandidate(const std::vector<InsightCandidate>& candidates,
                                                             const std::vector<DetectorSpec>& detectors);
    static bool hasRenderableText(const RenderedCoaching& rendered);
    static RenderedCoaching fallbackText();

    // The orchestrator's own detectors.
    static std::optional<InsightCandidate> detectStreak(const CoachingReads& reads);
    static std::optional<InsightCandidate> detectAdviceLoopClosure(const CoachingReads& reads,
                                                                   const SessionFindings& findings);
    static std::optional<InsightCandidate> detectPathologyImpactForCurrentLayout(const CoachingReads& reads,
                                                                                 const SessionFindings& findings,
                                                                                 const Environment& environment);

    // Report assembly; throws `NoRankedInsights` for an empty ranking.
    static CoachingReport assembleCoachingReport(const std::vector<RankedInsight>& ranked,
                                                 const SessionFindings& findings,
                                                 const std::vector<InsightCandidate>& candidates, CoachingMood mood);
    static std::optional<AttributionTarget> drillAttributionTarget(DrillType drillType,
                                                                   const std::vector<std::string>& targets);
    static bool canPairAsSecondary(const RankedInsight& first, const RankedInsight& second);
    static std::optional<double> drillTargetAccuracy(const AttributionTarget& target, const SessionFindings& findings);
};

}  // namespace tarnwick
