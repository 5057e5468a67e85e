#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dashboard/DrillFormat.hpp"
#include "dashboard/DrillType.hpp"

namespace tarnwick {

// One drill a tab offers: what it trains, how it is presented and what it is
// expected to bring. The drill content subsystem fills in the rest.
struct DrillDiagnosis {
    DrillType drillType = DrillType::keyFocus;
    std::string target;
    double baselineAccuracy = 0;
    DrillFormat exerciseFormat = DrillFormat::classic;
    std::optional<std::int64_t> plannedStepId;  // the curriculum step it runs, if planned
    double projectedLiftWPM = 0;

    bool operator==(const DrillDiagnosis&) const = default;
};

}  // namespace tarnwick
