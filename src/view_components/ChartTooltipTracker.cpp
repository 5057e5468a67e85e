#include "view_components/ChartTooltipTracker.hpp"

namespace tarnwick {

ChartTooltipTracker::ChartTooltipTracker(FloatingPanelManager& manager, std::string id)
    : manager_(manager), id_(std::move(id)) {}

void ChartTooltipTracker::pointerMoved(std::optional<int> index, FloatingPoint screenPoint,
                                       const ContentForIndex& contentForIndex) {
    if (!index) {
        currentIndex_.reset();
        manager_.hide(id_);
        return;
    }
    if (index == currentIndex_) {
        manager_.move(id_, screenPoint);
        return;
    }
    currentIndex_ = index;
    if (contentForIndex) manager_.showAt(contentForIndex(*index), id_, screenPoint);
    else manager_.hide(id_);
}

void ChartTooltipTracker::pointerExited() {
    currentIndex_.reset();
    manager_.hide(id_);
}

}  // namespace tarnwick
