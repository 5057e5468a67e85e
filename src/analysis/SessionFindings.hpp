#pragma once

#include <string>
#include <vector>

#include "dashboard/DrillResult.hpp"

namespace tarnwick {

// The keystroke rhythm of one drill.
struct RhythmShape {
    double cv = 0;  // coefficient of variation of the inter-key intervals
    double meanIntervalMs = 0;
    double stddevMs = 0;
    std::vector<std::string> breakerKeys;  // keys that broke the rhythm
};

// The findings of one finished drill that the coaching detectors read.
struct SessionFindings {
    DrillResult result;
    RhythmShape rhythmShape;
};

}  // namespace tarnwick
