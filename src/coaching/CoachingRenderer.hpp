#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coaching/CoachingTypes.hpp"
#include "stages/Stage.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

// Turns a coaching report into the texts of the coaching card. Pure and
// deterministic: the same report (and stage) always gives the same texts.
RenderedCoaching renderCoaching(const CoachingReport& report, std::optional<Stage> stage = std::nullopt);

// One fragment of `slot` for an insight, chosen among the catalogue's
// fragments of that type; `avoiding` lists texts whose wording the result
// must not repeat, and `cascade` lets less specific fragments follow.
FragmentOutput renderCoachingFragment(FragmentSlot slot, InsightType insightType, MoodBand band,
                                      const ContextSlots& context, const InsightFacts& facts,
                                      const CoachingReport& report, const std::vector<std::string>& avoiding,
                                      bool cascade);

// The catalogue positions of the candidates in the order they are tried.
std::vector<std::size_t> orderFragmentCandidates(const std::vector<std::size_t>& fragments, InsightType insightType,
                                                 MoodBand band, std::int64_t sessionOrdinal, bool cascade);

// The band the facts themselves imply (alarming delays, big mastery moves,
// erratic timing); none for most insights.
std::optional<MoodBand> factsMoodBand(InsightType insightType, const InsightFacts& facts);

// The context slots a report offers.
ContextSlots contextSlots(const CoachingReport& report, std::optional<Stage> stage);

MasteryTarget::EntityType drillTargetEntityKind(DrillType drillType);

// "t→h at 88%." or "t→h in focus." when the drill trained a target the
// primary insight does not already speak about.
std::optional<std::string> drillTargetFocusLine(const CoachingReport& report);

// The subline reworded to follow a focus line: "Also, that key is yours now."
std::string alsoPhrasing(std::string_view subline);

// The first two words of a text, lower-cased, after any leading "also",
// "and", "plus" or "meanwhile".
std::optional<std::string> openingWordPair(std::string_view text);

}  // namespace tarnwick
