#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "drills/DrillType.hpp"
#include "drills/PlanItemRationale.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

// How a planned step's target is shown: a key pair as "t→h" (two
// user-perceived characters, else unchanged), a key triple in lower case,
// words and keys unchanged.
std::string formatTargetGlyph(std::string_view value, MasteryTarget::EntityType type);

// The minutes a previewed step of this drill type is shown to take.
int curriculumPreviewDuration(DrillType type);

// The sentence a previewed step shows: the stored rationale with the
// pathology jargon replaced by "pattern", or a fallback when there is none.
std::string curriculumPreviewRationaleText(const std::optional<PlanItemRationale>& rationale);

}  // namespace tarnwick
