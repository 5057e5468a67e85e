#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/AccessibilityMonitor.hpp"

namespace tarnwick {

// The AT-SPI accessibility bus. Everything talks D-Bus on one thread of its
// own ("Tarnwick.A11y") over private connections (the session bus for the
// bus's on/off switch, the accessibility bus for focus events), and every call
// into another program has a short time-out: a hung program delays only this
// thread, and only by that time-out.
class AtspiAccessibilityMonitor final : public AccessibilityMonitor {
public:
    // Each call to another program waits at most this long.
    static constexpr int callTimeoutMs = 250;
    // Nodes read from the focused object upwards (it and 10 ancestors).
    static constexpr int maxChainNodes = 11;

    AtspiAccessibilityMonitor();
    ~AtspiAccessibilityMonitor() override;

    bool isEnabled() const override { return enabled_.load(std::memory_order_relaxed); }
    void requestEnable() override;
    FocusedElement focusedElement() const override;
    // Why the bus cannot be reached (no session bus); empty otherwise.
    std::string unavailableReason() const;

private:
    struct Bus;  // the GLib side, owned by the thread
    void run();
    void setEnabled(bool enabled);
    void publish(const FocusedElement& focus);

    std::unique_ptr<Bus> bus_;
    std::atomic<bool> enabled_{false};
    mutable std::mutex mutex_;
    FocusedElement focus_;
    std::string reason_;
    std::thread thread_;
};

}  // namespace tarnwick
