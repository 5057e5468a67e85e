#pragma once

#include <optional>
#include <vector>

namespace tarnwick {

// Where a clearance region sits: its top edge and height, and the height of
// the window content it lies in (none when it lies outside that content).
struct ToastClearanceRegion {
    std::optional<double> contentHeight;
    double topInContent = 0;  // distance from the content's top edge
    double height = 0;
};

inline constexpr double kToastHostInset = 20;

// The clearance a region asks for: the distance from its top edge down to the
// bottom of the content, but at most half the content's height; a region
// outside the content asks for its own height.
double toastClearance(const ToastClearanceRegion& region);

// The toast column's distance from the content's bottom edge: 20 points above
// the highest region's clearance (0 without regions).
double toastBottomInset(const std::vector<ToastClearanceRegion>& regions);

}  // namespace tarnwick
