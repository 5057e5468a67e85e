#pragma once

#include <vector>

#include "insight_cards/InsightDefinition.hpp"

namespace tarnwick {

// An unlocked candidate with its diversity-penalised score (0 or more).
struct RankedInsightUnlock {
    InsightUnlockCandidate candidate;
    double finalScore = 0;
    bool operator==(const RankedInsightUnlock&) const = default;
};

// The candidate's score before the diversity penalty: its priority weight
// (capped at 1.5, a negative or NaN weight counts 0), impact, confidence,
// novelty and recency.
double insightBaseScore(const InsightUnlockCandidate& candidate);

// Strict orders of the ranking: score descending, then the later unlock
// (absent as 0), then insight id and target key ascending.
bool candidatePrecedes(const InsightUnlockCandidate& a, const InsightUnlockCandidate& b);
bool rankedInsightUnlockPrecedes(const RankedInsightUnlock& a, const RankedInsightUnlock& b);

// Orders the candidates by base score and penalises the second and later of
// each diversity group (0.12 per earlier member, at most 0.45), then orders by
// the penalised score. Returns the first max(0, limit); every penalty is
// counted in telemetry whatever the limit.
std::vector<RankedInsightUnlock> rankInsightUnlockCandidates(std::vector<InsightUnlockCandidate> candidates,
                                                             int limit);

}  // namespace tarnwick
