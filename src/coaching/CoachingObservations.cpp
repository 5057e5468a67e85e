#include "coaching/CoachingObservations.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

namespace {

bool changedSince(const InsightCandidate& candidate, double previous) {
    const double difference = std::fabs(candidate.signal - previous);
    switch (candidate.type) {
        case InsightType::hesitation: return difference > 0.040;
        case InsightType::perKeyMasteryDelta:
        case InsightType::perBigramMasteryDelta: return difference > 0.03;
        case InsightType::trajectory:
        case InsightType::trajectoryReversal: return (candidate.signal >= 0.0) != (previous >= 0.0);
        default: return difference / std::max(std::fabs(previous), 1e-9) > 0.1;
    }
}

InsightObservation rowFor(const RankedInsight& ranked, const CoachingReport& report, const RenderedCoaching& rendered,
                          const std::string& rationale, std::int64_t sessionId) {
    const InsightCandidate& candidate = ranked.candidate;
    InsightObservation row;
    row.sessionId = sessionId;
    row.timestamp = report.sessionContext.timestampMs;
    row.drillType = std::string(rawValueOf(report.sessionContext.drillType));
    row.insightType = insightTypeName(candidate.type);
    if (candidate.attributionTarget) row.attributionTarget = candidate.attributionTarget->value;
    row.factsJson = makeFactsJSON(candidate.facts);
    row.signal = candidate.signal;
    row.confidence = candidate.confidence;
    row.novelty = candidate.novelty;
    row.actionability = candidate.actionability;
    row.drillTypeAffinityJson = makeDrillTypeAffinityJSON(candidate.drillTypeAffinity);
    row.detectorWeightAtRender = 1.0;
    row.finalRankScore = ranked.finalScore;
    row.rankerRationaleJson = rationale;
    row.renderedHeadline = rendered.headline;
    row.renderedSubline = rendered.subline;
    row.renderedInsight = rendered.insight;
    row.primaryOrSecondary = "primary";
    return row;
}

}  // namespace

std::string noveltyKey(InsightType type, const std::optional<AttributionTarget>& target) {
    return insightTypeName(type) + "|" + (target ? target->value : std::string());
}

std::map<std::string, std::vector<InsightObservation>> groupObservationsByTypeAndTarget(
    const std::vector<InsightObservation>& observations) {
    std::map<std::string, std::vector<InsightObservation>> groups;
    for (const auto& observation : observations) {
        groups[observation.insightType + "|" + observation.attributionTarget.value_or("")].push_back(observation);
    }
    return groups;
}

std::vector<InsightCandidate> applyInsightNovelty(const std::vector<InsightCandidate>& candidates,
                                                  const std::vector<InsightObservation>& observations) {
    const auto groups = groupObservationsByTypeAndTarget(observations);
    std::vector<InsightCandidate> out = candidates;
    for (auto& candidate : out) {
        const auto found = groups.find(noveltyKey(candidate.type, candidate.attributionTarget));
        if (found == groups.end() || found->second.empty()) continue;
        if (changedSince(candidate, found->second.front().signal)) continue;
        candidate.novelty = found->second.size() > 2 ? 0.3 : 0.0;
    }
    return out;
}

std::string makeRankerRationaleJSON(const std::vector<RankedInsight>& ranked) {
    try {
        nlohmann::json array = nlohmann::json::array();
        for (std::size_t i = 0; i < ranked.size() && i < 3; ++i) {
            const auto& c = ranked[i].candidate;
            array.push_back({{"type", insightTypeName(c.type)},
                             {"score", ranked[i].finalScore},
                             {"signal", c.signal},
                             {"confidence", c.confidence},
                             {"novelty", c.novelty},
                             {"actionability", c.actionability}});
        }
        return array.dump();
    } catch (const std::exception& error) {
        logCaughtError("coaching_observations.ranker_rationale", error);
        return "[]";
    }
}

std::string makeDrillTypeAffinityJSON(const std::map<DrillType, double>& affinity) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [type, weight] : affinity) {
        if (!std::isfinite(weight)) return "[]";
        object[std::string(rawValueOf(type))] = weight;
    }
    return object.dump();
}

std::pair<InsightObservation, std::optional<InsightObservation>> makeInsightObservations(
    const CoachingReport& report, const RenderedCoaching& rendered, const std::vector<RankedInsight>& ranked,
    std::int64_t sessionId) {
    const std::string rationale = makeRankerRationaleJSON(ranked);
    InsightObservation primary = rowFor(report.primary, report, rendered, rationale, sessionId);
    std::optional<InsightObservation> secondary;
    if (report.secondary) {
        secondary = rowFor(*report.secondary, report, rendered, rationale, sessionId);
        secondary->renderedSecondary = rendered.secondaryLine;
        secondary->primaryOrSecondary = "secondary";
    }
    return {std::move(primary), std::move(secondary)};
}

void writeInsightObservation(const CoachingReport& report, const RenderedCoaching& rendered,
                             const std::vector<RankedInsight>& ranked, std::int64_t sessionId, DatabaseManager& db) {
    const auto [primary, secondary] = makeInsightObservations(report, rendered, ranked, sessionId);
    db.withCountedPool([&](DatabasePool& pool) {
        pool.write(
            [&](Connection& writer) { insight_state_queries::insertInsightObservations(writer, primary, secondary); });
    });
}

}  // namespace tarnwick
