#pragma once

#include <span>
#include <vector>

namespace tarnwick {

// The product's logo: six filled polygons fanning out from one point on the
// bottom edge, in a design space 831 wide and 802 high (y downwards).
namespace TarnwickLogoShape {

inline constexpr double kDesignWidth = 831;
inline constexpr double kDesignHeight = 802;

struct Point {
    double x;
    double y;
    bool operator==(const Point&) const = default;
};
using Polygon = std::vector<Point>;

// The six polygons in drawing order, each in its drawing order.
std::span<const Polygon> polygons();

// A design point stretched into the rectangle (x, y, width, height): width and
// height scale independently.
Point map(Point design, double x, double y, double width, double height);

}  // namespace TarnwickLogoShape
}  // namespace tarnwick
