#pragma once

namespace tarnwick {

// The value range of a trend chart, whose four gridline steps are whole
// multiples of 0.5, or of 1, 2 or 5 times a power of ten, so that the five
// gridline labels read evenly. It holds `low` to `high` with a unit of room
// on either side, within `floor` to `ceiling` (a percentage never passes 100).
struct TrendAxis {
    double min = 0;
    double max = 1;
    double step() const { return (max - min) / 4; }
};
TrendAxis trendAxis(double low, double high, double floor, double ceiling);

}  // namespace tarnwick
