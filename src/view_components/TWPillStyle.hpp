#pragma once

namespace tarnwick {

// How strongly a tinted pill shows its tint.
enum class TWPillStrength { subtle, standard, strong };

// The outline of a tinted pill: a rounded rectangle (corner radius 4, continuous
// corners) or a capsule with fully round ends.
enum class TWPillShape { rounded, capsule };

inline constexpr double pillCornerRadius = 4.0;

// Opacity of the tint that fills the pill's shape.
constexpr double pillFillOpacity(TWPillStrength strength) {
    switch (strength) {
        case TWPillStrength::subtle: return 0.08;
        case TWPillStrength::standard: return 0.15;
        case TWPillStrength::strong: return 0.2;
    }
    return 0.15;
}

// Opacity of the tint of a stroked pill's 1-point inner outline: 2.2 times the fill.
constexpr double pillOutlineOpacity(TWPillStrength strength) {
    switch (strength) {
        case TWPillStrength::subtle: return 0.176;
        case TWPillStrength::standard: return 0.33;
        case TWPillStrength::strong: return 0.44;
    }
    return 0.33;
}

}  // namespace tarnwick
