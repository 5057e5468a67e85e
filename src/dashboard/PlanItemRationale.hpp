#pragma once

#include <string>

namespace tarnwick {

// The one plain sentence that says why a curriculum step was picked; stored
// as the JSON object {"plainLanguage": ...}.
struct PlanItemRationale {
    std::string plainLanguage;
    bool operator==(const PlanItemRationale&) const = default;
};

}  // namespace tarnwick
