#pragma once

#include <optional>

#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick {

// The one hover panel: content hanging below an anchor (closed by a left click
// anywhere but on the panel) or following the pointer over a chart. It
// remembers who opened it, so a late hide from an earlier owner never closes
// the panel another owner opened since. Main thread.
class FloatingPanelManager {
public:
    // `panel` must outlive the manager.
    explicit FloatingPanelManager(FloatingPanelWindow& panel);
    ~FloatingPanelManager();
    FloatingPanelManager(const FloatingPanelManager&) = delete;
    FloatingPanelManager& operator=(const FloatingPanelManager&) = delete;

    // Content centred below an anchor, or above it where the screen ends
    // below (nullopt: the anchor is in no window, and only the earlier panel
    // is dismissed).
    void show(const FloatingContentHost& content, const FloatingPanelOwner& owner,
              const std::optional<FloatingRect>& anchorOnScreen);
    // Content at a point on the screen, kept inside the screen.
    void showAt(const FloatingContentHost& content, const FloatingPanelOwner& owner, FloatingPoint point);
    // Moves the open panel of `owner` to a new point.
    void move(const FloatingPanelOwner& owner, FloatingPoint point);
    void hide(const FloatingPanelOwner& owner);
    void dismiss();

    const FloatingPanelOwner& currentOwner() const { return currentOwner_; }
    bool hasClickMonitor() const { return clickMonitor_; }

private:
    void outsideClickCheck(bool onPanel);
    void removeClickMonitor();
    FloatingRect frameAt(FloatingPoint point, FloatingSize size) const;

    FloatingPanelWindow& panel_;
    FloatingPanelOwner currentOwner_;
    bool clickMonitor_ = false;
};

}  // namespace tarnwick
