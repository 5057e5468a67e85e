#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drills/DrillResult.hpp"

namespace tarnwick {

// One word of a drill as its results show it. Characters are single
// user-perceived characters in UTF-8.
struct DrillRep {
    double durationMs = 0;
    bool clean = false;                        // typed without error
    std::optional<std::string> errorTyped;     // the key hit at the first slip
    std::optional<std::string> errorIntended;  // the key that was meant
    int index = 0;                             // position in the drill's word results
    std::string word;
    std::vector<DrillKeystroke> keystrokes;    // sorted by time

    bool operator==(const DrillRep&) const = default;
};

}  // namespace tarnwick
