#pragma once

#include <functional>
#include <optional>
#include <string>

#include "view_components/FloatingPanelManager.hpp"

namespace tarnwick {

// What a chart's pointer tracking does with the hover panel: within one data
// index the panel follows the pointer, the next index rebuilds its content,
// and no index under the pointer (or leaving the chart) hides it. The chart's
// `id` is the panel's owner. Main thread.
class ChartTooltipTracker {
public:
    // Content for a data index; empty when the chart has none to show.
    using ContentForIndex = std::function<FloatingContentHost(int index)>;

    // `manager` must outlive the tracker.
    ChartTooltipTracker(FloatingPanelManager& manager, std::string id);

    void setId(std::string id) { id_ = std::move(id); }
    const std::string& id() const { return id_; }
    std::optional<int> currentIndex() const { return currentIndex_; }

    // The pointer entered or moved: `index` lies under it (nullopt: none) and
    // it is at `screenPoint`.
    void pointerMoved(std::optional<int> index, FloatingPoint screenPoint, const ContentForIndex& contentForIndex);
    // The pointer left the chart, or the chart went away.
    void pointerExited();

private:
    FloatingPanelManager& manager_;
    std::string id_;
    std::optional<int> currentIndex_;
};

}  // namespace tarnwick
