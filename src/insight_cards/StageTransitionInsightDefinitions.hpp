#pragma once

#include <string>
#include <vector>

#include "insight_cards/InsightDefinition.hpp"

namespace tarnwick {

struct InsightCardMaterialized;

// The three stage-transition cards (pending demotion, demotion, re-promotion).
// Each unlocks for five minutes after its event markers in the snapshot's
// personal-best metrics; the card's texts are template keys.
std::vector<InsightDefinition> makeStageTransitionDefinitions();

// The stage pipeline's catalogue: the regular cards, then the three above.
std::vector<InsightDefinition> stageTransitionDefinitionProvider();

MaterializedCardPayload renderStageTransitionCard(const InsightUnlockCandidate& candidate,
                                                  const std::string& variantSeed);

// The sentence a stored card text stands for where the card is shown: a
// stage-transition template key becomes its sentence, with the stages of the
// card's evidence filled in ("your stage" for an empty one); any other text
// is returned as it is.
std::string resolveInsightCardText(const std::string& text, const std::string& evidenceJSON);

// The card as it is shown: headline, subline and message resolved.
InsightCardMaterialized displayedInsightCard(InsightCardMaterialized card);

}  // namespace tarnwick
