#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "curriculum/PlannedStep.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "drills/PlanItemRationale.hpp"
#include "training/TrainingSnapshot.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

// One previewed step of the open curriculum session, as the screens that
// preview the plan show it.
struct CurriculumSessionPreviewItem {
    std::int64_t id = 0;  // the step's id
    PlannedStep step;
    TrainingFocusTarget target;  // `makeFocusTarget` of the step
    DrillDiagnosis diagnosis;    // the drill request that starts the step
};

// How a planned step's target is shown: a key pair as "t→h" (two
// user-perceived characters, else unchanged), a key triple in lower case,
// words and keys unchanged.
std::string formatTargetGlyph(std::string_view value, MasteryTarget::EntityType type);

// The sentence a previewed step shows: the stored rationale with the
// pathology jargon replaced by "pattern", or a fallback when there is none or
// it holds only white space.
std::string curriculumPreviewRationaleText(const std::optional<PlanItemRationale>& rationale);

// The step as a training-focus target at `rank` (1-based), with no evidence
// counted yet.
TrainingFocusTarget makeFocusTarget(const PlannedStep& step, int rank);

}  // namespace tarnwick
