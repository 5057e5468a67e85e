#pragma once

#include <array>
#include <string_view>

#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

// How a drill is presented: the screen that runs it.
enum class DrillFormat { classic, flashCards, gauntlet, speedLadder };

template <>
struct EnumRawValues<DrillFormat> {
    static constexpr std::array<std::string_view, 4> texts{"classic", "flashCards", "gauntlet", "speedLadder"};
};

}  // namespace tarnwick
