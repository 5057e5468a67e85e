#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// A metric's change against the previous period.
struct TrendComparison {
    double delta = 0;
    bool isPositive = false;
    std::string label;
    std::optional<std::string> unit;
    std::optional<std::string> qualifier;
    std::optional<std::string> formattedValue;  // replaces the figure built from delta and unit

    bool operator==(const TrendComparison&) const = default;

    // "3.3% vs last week", "5 WPM vs yesterday", "<formattedValue> <qualifier> <label>":
    // the magnitude only; the direction is the arrow's and the colour's.
    std::string displayText() const;
};

}  // namespace tarnwick
