#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "stages/Classification.hpp"
#include "stages/RadarMetrics.hpp"

namespace tarnwick {

// The six axes of the typing-character radar, in drawing order (speed at
// the top, then clockwise every 60 degrees).
enum class RadarAxisID { speed, accuracy, consistency, rhythm, stamina, fingerBalance };

inline constexpr std::array<RadarAxisID, 6> kRadarAxes{RadarAxisID::speed,  RadarAxisID::accuracy,
                                                       RadarAxisID::consistency, RadarAxisID::rhythm,
                                                       RadarAxisID::stamina, RadarAxisID::fingerBalance};

constexpr int rawValue(RadarAxisID axis) { return static_cast<int>(axis); }
std::optional<RadarAxisID> radarAxis(int raw);

struct RadarAxisInfo {
    std::string_view label;
    double angleDegrees;  // y grows downward: -90 is straight up
    std::string_view metricName;
    std::optional<std::string_view> hint;
};
const RadarAxisInfo& radarAxisInfo(RadarAxisID axis);

// One axis as the radar shows it.
struct RadarReading {
    double normalized = 0;  // fraction of the radius
    double score = 0;       // 0 to 1
    bool calibrating = true;
    std::optional<double> rawObserved;
    bool operator==(const RadarReading&) const = default;
};

// 0 to 1: higher speed, accuracy and stamina, and lower spread, rhythm
// wobble and finger variation score higher.
double radarScore(RadarAxisID axis, double observed);
// The axis's reading; calibrating when its dial or metric is missing, or
// its value is not a finite number.
RadarReading radarReading(RadarAxisID axis, const std::optional<Classification>& classification,
                          const std::optional<RadarMetrics>& metrics);
// "54 WPM", "96.3%", "0.42", "0.93×".
std::string formatRadarValue(RadarAxisID axis, double value);
// The point at `fraction` of `radius` along the axis from (cx, cy).
std::array<double, 2> axisPoint(RadarAxisID axis, double fraction, double cx, double cy, double radius);
// A whole number of a fraction out of 100, halves away from zero; 0 when not finite.
long long radarPercent(double score);
// "Speed: 45 out of 100, current 54 WPM" or "Stamina: calibrating".
std::string axisAccessibilityText(RadarAxisID axis, const std::optional<Classification>& classification,
                                  const std::optional<RadarMetrics>& metrics);
// The card's spoken summary.
std::string typingCharacterAccessibilitySummary(const std::optional<Classification>& classification,
                                                const std::optional<RadarMetrics>& metrics);

}  // namespace tarnwick
