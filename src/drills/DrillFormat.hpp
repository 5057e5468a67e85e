#pragma once

#include <array>
#include <string_view>

#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

// How a drill is presented; stored by case name.
enum class DrillFormat { classic, flashCards, gauntlet, speedLadder };

template <>
struct EnumRawValues<DrillFormat> {
    static constexpr std::array<std::string_view, 4> texts{"classic", "flashCards", "gauntlet", "speedLadder"};
};

constexpr std::string_view displayName(DrillFormat format) {
    switch (format) {
        case DrillFormat::classic: return "Classic";
        case DrillFormat::flashCards: return "Flash Cards";
        case DrillFormat::gauntlet: return "Gauntlet";
        case DrillFormat::speedLadder: return "Speed Ladder";
    }
    return "Classic";
}

}  // namespace tarnwick
