#pragma once

namespace tarnwick {

// A stat card's detail row: two label-value pairs side by side with a divider
// between them when both fit in the width, else stacked.
enum class StatDetailLayout { sideBySide, stacked };

inline constexpr double statDetailPairSpacing = 12.0;
inline constexpr double statDetailDividerWidth = 1.0;
inline constexpr double statDetailDividerHeight = 16.0;
inline constexpr double statDetailStackSpacing = 4.0;

// The layout for pairs of natural widths `left` and `right` in `available` points;
// a pair is never truncated.
constexpr StatDetailLayout statDetailLayout(double left, double right, double available) {
    const double sideBySide = left + statDetailPairSpacing + statDetailDividerWidth + statDetailPairSpacing + right;
    return sideBySide <= available ? StatDetailLayout::sideBySide : StatDetailLayout::stacked;
}

}  // namespace tarnwick
