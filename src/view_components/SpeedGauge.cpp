#include "view_components/SpeedGauge.hpp"

#include <cmath>

#include "shared/Formatters.hpp"

namespace tarnwick::SpeedGauge {

double markerPosition(double currentWpm, double minWpm, double maxWpm, double barWidth) {
    const double travel = barWidth - kMarkerWidth;
    const double span = maxWpm - minWpm;
    if (span <= 0) return travel * 0.5;
    const double ratio = (currentWpm - minWpm) / span;
    if (ratio < 0) return 0;
    if (ratio < 1) return travel * ratio;
    return travel;  // 1 or more, or not a number
}

std::array<std::int64_t, 5> scaleValues(double minWpm, double maxWpm) {
    std::array<std::int64_t, 5> values{};
    for (int k = 0; k < 5; ++k) values[k] = wholeNumberTowardZero(minWpm + (maxWpm - minWpm) * 0.25 * k);
    return values;
}

std::string speedLabel(double currentWpm) { return std::to_string(wholeNumberTowardZero(currentWpm)) + " wpm"; }

std::vector<Tick> ticks() {
    std::vector<Tick> marks;
    for (int i = 0; i <= 12; ++i) {
        const bool major = i % 3 == 0;
        marks.push_back({kRegularMaxWidth * i / 12.0, major ? 6.0 : 4.0, major});
    }
    return marks;
}

}  // namespace tarnwick::SpeedGauge
