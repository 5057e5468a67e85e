#pragma once

#include <array>
#include <string_view>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// The drill kinds, stored by case name.
enum class DrillType {
    keyFocus,
    bigramFlow,
    trigramFlow,
    wordReplay,
    slowBurn,
    rhythmBuilder,
    symbolDrill,
    codeDrill,
    fingerDrill,
    fingerReach,
    speedLadder,
    contrast,
    onboarding,
};

template <>
struct EnumRawValues<DrillType> {
    static constexpr std::array<std::string_view, 13> texts{
        "keyFocus",    "bigramFlow",  "trigramFlow", "wordReplay",  "slowBurn",    "rhythmBuilder", "symbolDrill",
        "codeDrill",   "fingerDrill", "fingerReach", "speedLadder", "contrast",    "onboarding"};
};

}  // namespace tarnwick
