#pragma once

#include <vector>

#include "insight_cards/InsightDefinition.hpp"

namespace tarnwick {

// The 18 regular insight cards, sorted by id.
std::vector<InsightDefinition> makeBuiltInInsightDefinitions();

// The scheduler's catalogue: `makeBuiltInInsightDefinitions`.
std::vector<InsightDefinition> builtInInsightDefinitionProvider();

// The shared renderer of the regular cards: a headline variant, a subline of
// one evidence value between fixed texts, a fixed message.
MaterializedCardPayload renderBuiltInInsightCard(const InsightUnlockCandidate& candidate,
                                                 const std::string& variantSeed);
MaterializedCardPayload renderPersonalBestCard(const InsightUnlockCandidate& candidate,
                                               const std::string& variantSeed);
MaterializedCardPayload renderMomentumCard(const InsightUnlockCandidate& candidate, const std::string& variantSeed);
MaterializedCardPayload renderConsistencyCard(const InsightUnlockCandidate& candidate,
                                              const std::string& variantSeed);

}  // namespace tarnwick
