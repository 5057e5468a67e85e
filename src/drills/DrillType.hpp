#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "drills/DrillFormat.hpp"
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

// Every kind, in declaration order.
const std::vector<DrillType>& allDrillTypes();
// Every kind but the three mode drills, in declaration order.
const std::vector<DrillType>& targetedDrillTypes();

std::string_view displayName(DrillType type);
// The format a drill of this kind opens in when none is given.
DrillFormat defaultFormat(DrillType type);
// The drills that practise a way of typing rather than a key, pair or word.
bool isModeDrill(DrillType type);

}  // namespace tarnwick
