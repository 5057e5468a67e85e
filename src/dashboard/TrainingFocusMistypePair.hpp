#pragma once

#include <string>

namespace tarnwick {

// One recent mistype of a focus target: what the user typed first and the
// word recognised after the correction.
struct TrainingFocusMistypePair {
    std::string mistyped;
    std::string corrected;
    bool operator==(const TrainingFocusMistypePair&) const = default;
};

}  // namespace tarnwick
