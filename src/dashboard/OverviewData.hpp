#pragma once

#include <optional>

namespace tarnwick {

// The overview figures of one time range. Only the figures read so far.
struct OverviewData {
    std::optional<double> flowWpm;  // words per minute in flow, when measured
    double wordAccuracy = 0;        // percent
    double peakWpm = 0;             // words per minute
    double words = 0;               // words typed in the range
};

}  // namespace tarnwick
