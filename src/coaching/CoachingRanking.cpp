#include "coaching/CoachingRanking.hpp"

#include <algorithm>

namespace tarnwick {

namespace {

double scoreOf(const InsightCandidate& candidate, DrillType drillType, const std::optional<AttributionTarget>& target,
               double signalScale) {
    const double scale = signalScale <= 1e-9 ? 1e-9 : signalScale;
    const double ratio = candidate.signal / scale;
    const double signalTerm = ratio > 0 ? 0.4 * std::min(ratio, 3.0) / 3.0 : 0.0;
    double score = signalTerm + 0.25 * candidate.confidence + 0.25 * candidate.novelty + 0.1 * candidate.actionability;
    if (const auto affinity = candidate.drillTypeAffinity.find(drillType); affinity != candidate.drillTypeAffinity.end()) {
        score *= affinity->second;
    }
    if (target) {
        const auto& about = candidate.attributionTarget;
        const bool same = about && about->value == target->value && about->type == target->type;
        score *= same ? 2.0 : 0.5;
    }
    return score;
}

std::uint64_t targetHash(const InsightCandidate& candidate) {
    return fnv1a64(candidate.attributionTarget ? std::string_view(candidate.attributionTarget->value)
                                               : std::string_view());
}

}  // namespace

std::vector<RankedInsight> rankCoachingInsights(const std::vector<InsightCandidate>& candidates, DrillType drillType,
                                                const std::optional<AttributionTarget>& target, double signalScale) {
    std::vector<RankedInsight> ranked;
    ranked.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        ranked.push_back({candidate, scoreOf(candidate, drillType, target, signalScale)});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedInsight& a, const RankedInsight& b) {
        if (a.finalScore != b.finalScore) return a.finalScore > b.finalScore;
        if (a.candidate.type != b.candidate.type) return rawValue(a.candidate.type) < rawValue(b.candidate.type);
        return targetHash(a.candidate) < targetHash(b.candidate);
    });
    if (ranked.size() > 2) ranked.resize(2);
    return ranked;
}

}  // namespace tarnwick
