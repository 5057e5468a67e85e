#pragma once

#include <optional>
#include <string_view>

#include "vocabulary/KeyPosition.hpp"

namespace tarnwick {

enum class LayoutFamily {
    staggeredQwertyUS,
    staggeredQwertzDE,
    staggeredQwertzSwissFR,
    staggeredQwertzCzech,
    staggeredColemak,
    staggeredDvorak,
};

std::string_view rawValue(LayoutFamily family);
std::optional<LayoutFamily> layoutFamilyFromRawValue(std::string_view raw);

// The letters of the Colemak and Dvorak layouts, lower and upper case. Their
// rows are numbered 0 (top letter row), 1 (home row) and 2 (bottom row).
const PositionMap& colemakPositions();
const PositionMap& dvorakPositions();

}  // namespace tarnwick
