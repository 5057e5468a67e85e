#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnwick {

struct SparkLinePoint {
    double x = 0;
    double y = 0;
    bool operator==(const SparkLinePoint&) const = default;
};

// Where a spark line of percentages draws its points, mean and labels in a
// frame of `width` × `height` (y grows downward). The scale runs from 0 to the
// larger of 1 and 1.2 times the largest value, rounded up to a whole percent,
// so that its top label is never below a value drawn under it.
struct SparkLineGeometry {
    // Fewer than two values, or one that is not finite: the view shows only
    // `kSparkLineEmptyText`.
    bool isEmpty = true;
    double top = 1.0;
    double mean = 0;
    std::vector<SparkLinePoint> points;
    double meanY = 0;
    std::string topLabel;     // "96%"
    std::string bottomLabel;  // "0%"
    std::string meanLabel;    // "avg 65.0%"
    // Centre of the mean label: 28 pt in from the right, 8 pt above the mean
    // line but never closer than 8 pt to the top.
    SparkLinePoint meanLabelCentre;

    // `mean`, when given, is the series' average as its owner states it
    // elsewhere (a rate over the whole range, not the mean of the points):
    // the dashed line and its label then show that figure.
    static SparkLineGeometry make(std::span<const double> data, double width, double height,
                                  std::optional<double> mean = std::nullopt);
};

inline constexpr const char* kSparkLineEmptyText = "--";

}  // namespace tarnwick
