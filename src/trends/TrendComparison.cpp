#include "trends/TrendComparison.hpp"

#include <cmath>
#include <cstdio>

namespace tarnwick {

namespace {

std::string formatMagnitude(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, std::fabs(value));
    return buffer;
}

}  // namespace

std::string TrendComparison::displayText() const {
    std::string text;
    if (formattedValue) {
        text = *formattedValue;
    } else if (unit) {
        text = formatMagnitude("%.0f", delta) + " " + *unit;
    } else {
        text = formatMagnitude("%.1f", delta) + "%";
    }
    if (qualifier) text += " " + *qualifier;
    return text + " " + label;
}

}  // namespace tarnwick
