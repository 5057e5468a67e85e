#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "coaching/CoachingTypes.hpp"
#include "models/records/InsightObservation.hpp"

namespace tarnwick {

// The tones that read right for a report's band.
std::set<MoodBand> allowedTones(MoodBand band);

// The tone a sentence reads in, from fixed phrase lists; steady when none match.
MoodBand classifyCoachingTone(std::string_view sentence);

// Swaps an insight of the wrong tone with a suitable secondary line, or
// replaces it with a neutral sentence.
RenderedCoaching applyToneGuard(const RenderedCoaching& rendered, MoodBand band);

// The trimmed primary headlines of the most recent sessions, one per session.
std::vector<std::string> recentPrimaryHeadlines(const std::vector<InsightObservation>& observations, std::size_t limit);

// Tone-guards the first render and, while its headline repeats one of the two
// latest sessions', renders the report again with the next session ordinals
// (at most three times). An exception of `render` propagates.
RenderedCoaching finalizeRenderedCoaching(const CoachingReport& report, const RenderedCoaching& rendered,
                                          const std::vector<InsightObservation>& recentObservations,
                                          const std::function<RenderedCoaching(const CoachingReport&)>& render);

}  // namespace tarnwick
