#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tarnwick {

// The kinds of coaching insight; the raw value is the case position (0 to 15)
// and the text name is the case name.
enum class InsightType {
    hesitation,
    perKeyMasteryDelta,
    perBigramMasteryDelta,
    rhythmConsistency,
    trajectory,
    streak,
    pbProximity,
    energyCurve,
    fatigue,
    tradeOff,
    zeroError,
    firstSession,
    trajectoryReversal,
    adviceLoopClosure,
    concentrationCap,
    pathologyImpact,
};

inline constexpr std::array<std::string_view, 16> kInsightTypeNames{
    "hesitation", "perKeyMasteryDelta", "perBigramMasteryDelta", "rhythmConsistency",
    "trajectory", "streak",             "pbProximity",           "energyCurve",
    "fatigue",    "tradeOff",           "zeroError",             "firstSession",
    "trajectoryReversal", "adviceLoopClosure", "concentrationCap", "pathologyImpact"};

constexpr std::string_view caseName(InsightType type) { return kInsightTypeNames[static_cast<std::size_t>(type)]; }

constexpr std::optional<InsightType> insightTypeFromRawValue(int raw) {
    if (raw < 0 || raw >= static_cast<int>(kInsightTypeNames.size())) return std::nullopt;
    return static_cast<InsightType>(raw);
}

}  // namespace tarnwick
