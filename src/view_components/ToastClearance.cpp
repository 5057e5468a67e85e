#include "view_components/ToastClearance.hpp"

#include <algorithm>

namespace tarnwick {

double toastClearance(const ToastClearanceRegion& region) {
    if (!region.contentHeight) return std::max(region.height, 0.0);
    const double toBottom = *region.contentHeight - region.topInContent;
    return std::min(std::max(*region.contentHeight * 0.5, 0.0), std::max(toBottom, 0.0));
}

double toastBottomInset(const std::vector<ToastClearanceRegion>& regions) {
    double clearance = 0;
    for (const auto& region : regions) clearance = std::max(clearance, toastClearance(region));
    return clearance + kToastHostInset;
}

}  // namespace tarnwick
