#include "insight_cards/UnlockRanking.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "diagnostics/PerformanceTelemetry.hpp"

namespace tarnwick {
namespace {

template <typename T>
bool tieBreakPrecedes(const T& a, const T& b) {
    const auto aTime = a.unlockedAtMs.value_or(0);
    const auto bTime = b.unlockedAtMs.value_or(0);
    if (aTime != bTime) return aTime > bTime;
    if (a.insightId != b.insightId) return a.insightId < b.insightId;
    return a.targetKey < b.targetKey;
}

}  // namespace

double insightBaseScore(const InsightUnlockCandidate& c) {
    // `!(w >= 0)` also catches NaN.
    const double priority = !(c.priorityWeight >= 0) ? 0.0 : std::min(c.priorityWeight, 1.5) / 1.5 * 0.15;
    return priority + 0.35 * c.impact + 0.2 * c.confidence + 0.15 * c.novelty + 0.15 * c.recency;
}

bool candidatePrecedes(const InsightUnlockCandidate& a, const InsightUnlockCandidate& b) {
    const double aScore = insightBaseScore(a);
    const double bScore = insightBaseScore(b);
    if (aScore != bScore) return aScore > bScore;
    return tieBreakPrecedes(a, b);
}

bool rankedInsightUnlockPrecedes(const RankedInsightUnlock& a, const RankedInsightUnlock& b) {
    if (a.finalScore != b.finalScore) return a.finalScore > b.finalScore;
    return tieBreakPrecedes(a.candidate, b.candidate);
}

std::vector<RankedInsightUnlock> rankInsightUnlockCandidates(std::vector<InsightUnlockCandidate> candidates,
                                                             int limit) {
    if (candidates.empty()) return {};
    std::stable_sort(candidates.begin(), candidates.end(), candidatePrecedes);
    std::unordered_map<std::string, int> seenPerGroup;
    std::vector<RankedInsightUnlock> ranked;
    ranked.reserve(candidates.size());
    for (auto& candidate : candidates) {
        int& seen = seenPerGroup[candidate.diversityGroup];
        const double penalty = seen == 0 ? 0.0 : std::min(seen * 0.12, 0.45);
        if (penalty > 0) {
            PerformanceTelemetry::increment("insight_diversity.penalty_applied", 1,
                                            {{"group", candidate.diversityGroup}});
        }
        const double finalScore = std::max(0.0, insightBaseScore(candidate) * (1 - penalty));
        ranked.push_back({std::move(candidate), finalScore});
        ++seen;
    }
    std::stable_sort(ranked.begin(), ranked.end(), rankedInsightUnlockPrecedes);
    ranked.resize(std::min<std::size_t>(ranked.size(), static_cast<std::size_t>(std::max(0, limit))));
    return ranked;
}

}  // namespace tarnwick
