#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "view_components/FloatingGeometry.hpp"

namespace tarnwick {

// What the floating panel managers need of their one floating window and of
// the desktop around it. The window is only ever raised, never focused.
class FloatingPanelWindow {
public:
    virtual ~FloatingPanelWindow() = default;

    virtual FloatingSize currentSize() const = 0;
    virtual bool isShown() const = 0;
    // Sets the frame without forcing an immediate repaint.
    virtual void setFrame(const FloatingRect& frame) = 0;
    virtual void setOrigin(FloatingPoint origin) = 0;
    // Raises (and shows) the window without activating it.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;

    // The desktop's screens, the main screen at `mainScreenIndex()`.
    virtual std::vector<FloatingScreen> screens() const = 0;
    virtual std::size_t mainScreenIndex() const { return 0; }

    // Watches the application's left mouse presses: `onLeftMouseDown` runs
    // before the press reaches its target (which it always reaches) and is told
    // whether the press is on this window. One watch at a time.
    virtual void installClickMonitor(std::function<void(bool onPanel)> onLeftMouseDown) = 0;
    virtual void removeClickMonitor() = 0;
};

// One pending piece of main-thread work after a delay; scheduling again
// replaces it. Destroying the timer cancels it.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void schedule(double seconds, std::function<void()> work) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

// Hosts a piece of content in the panel's window: measures it, and when its
// fitted size is usable replaces the earlier content and returns that size;
// otherwise changes nothing and returns nothing. Called at most once.
using FloatingContentHost = std::function<std::optional<FloatingSize>()>;

}  // namespace tarnwick
