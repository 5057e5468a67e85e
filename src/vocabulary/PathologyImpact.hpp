#pragma once

#include <cstdint>
#include <string>

#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

// One ranked pathology of the current diagnosis window.
struct PathologyImpact {
    PathologyClass pathologyClass = PathologyClass::unclassified;
    std::int64_t severity = 0;
    std::string inputSourceId;
    double wpmCost = 0;
    double dragFraction = 0;  // its share of the window's key-pair drag
    double accuracyDragPct = 0;
    std::int64_t rank = 0;  // its place in the ranking
    double confidence = 0;
    bool tentative = false;
    bool operator==(const PathologyImpact&) const = default;
};

}  // namespace tarnwick
