#pragma once

#include <optional>

namespace tarnwick {

// The typing-character figures the stage classification does not carry; each
// is absent until there is enough data.
struct RadarMetrics {
    std::optional<double> consistencyWPMStdDev;  // spread of focus-session speeds, WPM
    std::optional<double> staminaRatio;          // late over early pace within sessions
    std::optional<double> fingerMasteryCV;       // variation of mastery across fingers

    bool operator==(const RadarMetrics&) const = default;
};

}  // namespace tarnwick
