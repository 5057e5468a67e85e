#include "view_components/Win31Scrollbar.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace win31 {

double clampFraction(double fraction) {
    if (!std::isfinite(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

double arrowUp(double fraction) { return std::max(fraction - kArrowStep, 0.0); }
double arrowDown(double fraction) { return std::min(fraction + kArrowStep, 1.0); }

double trackTravel(double trackHeight, double thumbHeight) { return std::max(trackHeight - thumbHeight, 1.0); }

double thumbTop(double fraction, double trackHeight, double thumbHeight) {
    return trackTravel(trackHeight, thumbHeight) * fraction;
}

double trackClick(double fraction, double y, double trackHeight, double thumbHeight) {
    const double thumbCentre = trackTravel(trackHeight, thumbHeight) * fraction + thumbHeight / 2;
    return y < thumbCentre ? std::max(fraction - kPageStep, 0.0) : std::min(fraction + kPageStep, 1.0);
}

std::optional<double> ThumbDrag::changed(double fraction, double dx, double dy, double travel) {
    if (!dragging_) {
        if (std::hypot(dx, dy) < kDragMinimumDistance) return std::nullopt;
        dragging_ = true;
        dragStart_ = fraction;
    }
    return clampFraction(dragStart_ + dy / travel);
}

double textTargetOffset(double fraction, double documentHeight, double viewportHeight) {
    return std::max(documentHeight - viewportHeight, 0.0) * fraction;
}

bool textNeedsScroll(double target, double current) { return std::abs(target - current) > kScrollTolerance; }

double fractionForTextOffset(double offset, double documentHeight, double viewportHeight) {
    return clampFraction(offset / std::max(documentHeight - viewportHeight, 1.0));
}

}  // namespace win31

std::string aboutSheetVersion(const char* buildVersion) {
    if (!buildVersion || !*buildVersion) return "1.0.0";
    return buildVersion;
}

}  // namespace tarnwick
