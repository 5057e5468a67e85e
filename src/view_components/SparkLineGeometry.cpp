#include "view_components/SparkLineGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace tarnwick {
namespace {

constexpr double kHeadroom = 1.2;
constexpr double kMeanLabelInset = 28;
constexpr double kMeanLabelLift = 8;

std::string printedSparkLabel(const char* format, double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

SparkLineGeometry SparkLineGeometry::make(std::span<const double> data, double width, double height,
                                          std::optional<double> mean) {
    SparkLineGeometry geometry;
    if (data.size() < 2 || !std::all_of(data.begin(), data.end(), [](double v) { return std::isfinite(v); })) {
        return geometry;
    }
    geometry.isEmpty = false;
    const double largest = *std::max_element(data.begin(), data.end());
    // A hair below a whole percent is rounding, not a value above it.
    geometry.top = std::ceil(std::max(1.0, largest * kHeadroom) - 1e-9);
    geometry.mean = mean && std::isfinite(*mean)
                        ? *mean
                        : std::accumulate(data.begin(), data.end(), 0.0) / static_cast<double>(data.size());

    const double step = width / static_cast<double>(data.size() - 1);
    const auto yOf = [&](double value) { return height - height * value / geometry.top; };
    geometry.points.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        geometry.points.push_back({step * static_cast<double>(i), yOf(data[i])});
    }
    geometry.meanY = yOf(geometry.mean);

    geometry.topLabel = printedSparkLabel("%.0f%%", geometry.top);
    geometry.bottomLabel = "0%";
    geometry.meanLabel = "avg " + printedSparkLabel("%.1f", geometry.mean) + "%";
    geometry.meanLabelCentre = {width - kMeanLabelInset, std::max(geometry.meanY - kMeanLabelLift, kMeanLabelLift)};
    return geometry;
}

}  // namespace tarnwick
