#include "coaching/pipeline/PathologyImpactDetector.hpp"

#include <cmath>

#include "diagnosis/BottleneckEngine.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/CoachingPipelineQueries.hpp"

namespace tarnwick {

double fetchBaselineWPM(const std::string& inputSourceId, double fallback, DatabaseManager& database) {
    std::optional<double> value;
    try {
        value = database.scheduledRead("pathology_impact_detector.fetch_baseline_wpm", [&](Connection& db) {
            return coaching_pipeline_queries::weightedBurstWPM(db, inputSourceId);
        });
    } catch (const std::exception& error) {
        logCaughtError("pathology_impact_detector.baseline_wpm", error);
        return fallback;
    }
    if (!value || !(*value > 0)) return fallback;
    return *value;
}

std::optional<InsightCandidate> detectPathologyImpact(const SessionFindings& findings,
                                                      std::optional<TrainingRegime> regime,
                                                      const std::string& inputSourceId, DatabaseManager& database) {
    try {
        const double averageWPM = fetchBaselineWPM(inputSourceId, findings.result.wpm, database);
        auto impacts = BottleneckEngine::pathologyImpacts(inputSourceId, regime, database, averageWPM);
        if (impacts.size() > 3) impacts.resize(3);
        if (impacts.empty()) return std::nullopt;
        const PathologyImpact& leader = impacts.front();
        if (std::isnan(leader.dragFraction) || leader.dragFraction < kPathologyImpactDragThreshold) {
            return std::nullopt;
        }
        PathologyImpactFacts facts;
        facts.leaderClass = leader.pathologyClass;
        facts.leaderRank = leader.rank;
        facts.leaderDragFraction = leader.dragFraction;
        facts.leaderWPMCost = leader.wpmCost;
        facts.leaderConfidence = leader.confidence;
        facts.leaderTentative = leader.tentative;
        facts.topPathologies = impacts;
        InsightCandidate candidate;
        candidate.type = InsightType::pathologyImpact;
        candidate.facts = InsightFacts(std::move(facts));
        candidate.signal = leader.dragFraction;
        candidate.confidence = leader.confidence;
        candidate.novelty = 1.0;
        candidate.actionability = 1.0;
        candidate.drillTypeAffinity = {{DrillType::bigramFlow, 1.2},
                                       {DrillType::trigramFlow, 1.2},
                                       {DrillType::fingerReach, 1.2},
                                       {DrillType::contrast, 1.1}};
        candidate.attributionTarget =
            AttributionTarget{std::string(rawValue(leader.pathologyClass)), MasteryTarget::EntityType::bigram};
        return candidate;
    } catch (const std::exception& error) {
        logCaughtError("pathology_impact_detector.detect", error);
        return std::nullopt;
    }
}

}  // namespace tarnwick
