#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwick {

struct WordEvent;

// The minute of a focus session at which accuracy first fell at least five
// points below the accuracy of its minutes 1 to 4; the session's length in
// minutes when it never did. None for sessions shorter than five minutes or
// without a baseline minute of 3 words. `events` need not be sorted.
std::optional<double> computeMinutesToAccuracyDrop(std::int64_t startMs, std::int64_t endMs,
                                                   const std::vector<WordEvent>& events);

// The 0.9 percentile as the classifier takes it: sorted ascending, the
// element at trunc(0.9 × (n − 1)). None for an empty list.
std::optional<double> stagePercentile90(std::vector<double> values);

}  // namespace tarnwick
