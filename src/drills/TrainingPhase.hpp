#pragma once

#include <optional>
#include <string>
#include <variant>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "drills/PreDrillSnapshot.hpp"
#include "shared/UUID.hpp"

namespace tarnwick {

// One presentation of a drill and of its results. Every launch, retry and
// next drill gets a new `presentationID`, so its screens start from fresh
// state even when the phase's case does not change.
struct DrillLaunchContext {
    UUID presentationID = UUID::random();
    bool persistsResults = true;  // false: a preview whose results are shown but not saved

    bool operator==(const DrillLaunchContext&) const = default;
};

// The drill or its results, shown in place of the dashboard.
struct DrillPhase {
    DrillDiagnosis diagnosis;
    std::optional<std::string> customText;  // none: the drill screen looks its text up
    DrillLaunchContext launchContext;
};

struct ResultsPhase {
    DrillResult result;
    DrillDiagnosis diagnosis;
    PreDrillSnapshot snapshot;
    DrillLaunchContext launchContext;
};

using TrainingPhase = std::variant<DrillPhase, ResultsPhase>;

}  // namespace tarnwick
