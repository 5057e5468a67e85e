#pragma once

#include <cmath>

namespace tarnwick {

// The glow of the training background behind drills and their results.
enum class ResultsMood { good, neutral, bad };

// The colour at the centre of the training glow: the `backgroundGlow` token at
// an opacity, or (bad) a fixed sRGB colour with components in 0-1.
struct MoodGlowColour {
    bool usesGlowToken = true;
    double red = 0, green = 0, blue = 0;
    double opacity = 1;
};

constexpr MoodGlowColour moodGlowColour(ResultsMood mood) {
    switch (mood) {
        case ResultsMood::good: return {true, 0, 0, 0, 0.8};
        case ResultsMood::neutral: return {true, 0, 0, 0, 0.65};
        case ResultsMood::bad: return {false, 72.8 / 255.0, 133.85 / 255.0, 121.75 / 255.0, 0.55};
    }
    return {true, 0, 0, 0, 0.65};
}

// The dashboard glow spreads from the top centre to the bottom corners.
inline double dashboardGlowRadius(double width, double height) {
    return std::sqrt((width / 2) * (width / 2) + height * height);
}

// The training glow: centred half-way across and a fifth down, 720 pt in
// radius whatever the window's size.
inline constexpr double kTrainingGlowCentreX = 0.5;
inline constexpr double kTrainingGlowCentreY = 0.2;
inline constexpr double kTrainingGlowRadius = 720;

}  // namespace tarnwick
