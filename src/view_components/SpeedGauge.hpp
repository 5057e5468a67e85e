#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// The geometry and texts of the speed gauge: a short horizontal scale of
// typing speed with a marker at the current speed. Sizes in points.
namespace SpeedGauge {

// Widest the regular gauge gets; the tick row is always exactly this wide.
inline constexpr double kRegularMaxWidth = 200;
inline constexpr double kMarkerWidth = 2;
inline constexpr double kTickRowHeight = 8;

struct Metrics {
    double spacing;      // between the rows
    double barHeight;    // the bar region
    double trackHeight;  // track and zones
    double markerLift;   // how far the marker is moved up
};
inline constexpr Metrics kRegular{6, 16, 4, 4};
inline constexpr Metrics kCompact{2, 12, 3, 2.5};
inline constexpr const Metrics& metrics(bool compact) { return compact ? kCompact : kRegular; }

// The marker's leading edge in a bar `barWidth` wide: from 0 at minWpm to
// barWidth - 2 at maxWpm, pinned at both ends; centred on an empty or
// reversed scale; at the trailing end when the ratio is not a number.
double markerPosition(double currentWpm, double minWpm, double maxWpm, double barWidth);

// The five scale values min + (max - min) * k / 4, each truncated.
std::array<std::int64_t, 5> scaleValues(double minWpm, double maxWpm);

// "72 wpm": the current speed truncated toward zero.
std::string speedLabel(double currentWpm);

struct Tick {
    double centerX;  // in the 200-point tick row
    double height;
    bool major;      // every third mark, from the first
};
// The 13 marks of the tick row.
std::vector<Tick> ticks();

}  // namespace SpeedGauge
}  // namespace tarnwick
