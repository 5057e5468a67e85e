#include "trends/TrendAxis.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

constexpr int kSteps = 4;
constexpr double kRoom = 1;

}  // namespace

TrendAxis trendAxis(double low, double high, double floor, double ceiling) {
    if (low > high) std::swap(low, high);
    const double from = std::max(floor, low - kRoom);
    const double to = std::max(from, std::min(ceiling, high + kRoom));
    for (double scale = 0.1;; scale *= 10) {
        for (const double multiple : {1.0, 2.0, 5.0}) {
            const double step = multiple * scale;
            if (step < 0.5) continue;
            double min = std::floor(from / step) * step;
            double max = min + kSteps * step;
            if (max > ceiling) {
                max = std::floor(ceiling / step) * step;
                min = max - kSteps * step;
            }
            if (min >= floor - 1e-9 && min <= from + 1e-9 && max >= to - 1e-9) return {min, max};
            // A span wider than any finite step could hold: the plain range.
            if (!std::isfinite(step) || step > 1e12) return {from, to > from ? to : from + 1};
        }
    }
}

}  // namespace tarnwick
