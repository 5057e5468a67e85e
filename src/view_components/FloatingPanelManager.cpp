#include "view_components/FloatingPanelManager.hpp"

namespace tarnwick {

FloatingPanelManager::FloatingPanelManager(FloatingPanelWindow& panel) : panel_(panel) {}

FloatingPanelManager::~FloatingPanelManager() { removeClickMonitor(); }

void FloatingPanelManager::show(const FloatingContentHost& content, const FloatingPanelOwner& owner,
                                const std::optional<FloatingRect>& anchorOnScreen) {
    dismiss();
    currentOwner_ = owner;
    if (!anchorOnScreen) return;
    const std::optional<FloatingSize> size = content();
    if (!size) return;
    panel_.setFrame(anchoredPanelFrame(*anchorOnScreen, *size, panel_.screens(), panel_.mainScreenIndex()));
    panel_.orderFront();
    // The manager removes the monitor before it goes, so `this` stays valid.
    panel_.installClickMonitor([this](bool onPanel) { outsideClickCheck(onPanel); });
    clickMonitor_ = true;
}

void FloatingPanelManager::outsideClickCheck(bool onPanel) {
    if (!currentOwner_ || onPanel) return;
    dismiss();
}

void FloatingPanelManager::showAt(const FloatingContentHost& content, const FloatingPanelOwner& owner,
                                  FloatingPoint point) {
    const bool sameOwner = owner == currentOwner_;
    currentOwner_ = owner;
    removeClickMonitor();
    const std::optional<FloatingSize> size = content();
    if (!size) return;
    panel_.setFrame(frameAt(point, *size));
    if (!sameOwner || !panel_.isShown()) panel_.orderFront();
}

void FloatingPanelManager::move(const FloatingPanelOwner& owner, FloatingPoint point) {
    if (owner != currentOwner_) return;
    const FloatingSize size = panel_.currentSize();
    if (size.width <= 0 || size.height <= 0) return;
    const FloatingRect frame = frameAt(point, size);
    panel_.setOrigin({frame.x, frame.y});
}

void FloatingPanelManager::hide(const FloatingPanelOwner& owner) {
    if (owner == currentOwner_) dismiss();
}

void FloatingPanelManager::dismiss() {
    panel_.orderOut();
    currentOwner_.reset();
    removeClickMonitor();
}

void FloatingPanelManager::removeClickMonitor() {
    if (!clickMonitor_) return;
    panel_.removeClickMonitor();
    clickMonitor_ = false;
}

FloatingRect FloatingPanelManager::frameAt(FloatingPoint point, FloatingSize size) const {
    const std::vector<FloatingScreen> screens = panel_.screens();
    return floatingPanelFrame(point, size, screens, panel_.mainScreenIndex());
}

}  // namespace tarnwick
