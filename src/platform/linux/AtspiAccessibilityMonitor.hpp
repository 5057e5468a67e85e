#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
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

    // The registry of the accessibility bus, which toolkits' accessibility
    // bridges ask about every key before they hand it to their widgets.
    static constexpr const char* registryName = "org.a11y.atspi.Registry";

    // `inputBarrier`, when given, runs on the monitor's thread before each
    // live confirmation and answers whether the focused program has read the
    // input sent to it so far (false: it is busy, so its answer would
    // describe the focus before that input). `keyRegistry` is the bus name of
    // the registry those bridges ask (tests play it).
    //
    // `describePrograms` is for a session where the bus is the only witness
    // of the focused window (Wayland): each reading then names its program
    // (see FocusedElement), and a focus the focused object gives up without
    // another taking it within `focusLossGraceMs` is published as `none`.
    explicit AtspiAccessibilityMonitor(std::function<bool(int timeoutMs)> inputBarrier = {},
                                       std::string keyRegistry = registryName, bool describePrograms = false);
    static constexpr unsigned focusLossGraceMs = 150;
    ~AtspiAccessibilityMonitor() override;

    bool isEnabled() const override { return enabled_.load(std::memory_order_relaxed); }
    void requestEnable() override;
    FocusedElement focusedElement() const override;
    // The query runs on the monitor's thread; the caller waits on a condition
    // variable at most `budgetMs` and never talks D-Bus itself.
    FocusedElement confirmFocus(std::int32_t processId, double notBefore, double budgetMs) override;
    // Why the bus cannot be reached (no session bus); empty otherwise.
    std::string unavailableReason() const;
    // Whether the switch was read off since this was last asked: a switch
    // coming on after that is a grant, not the first reading of one on.
    bool takeSeenOff() { return seenOff_.exchange(false); }

private:
    struct Bus;  // the GLib side, owned by the thread
    void run();
    void setEnabled(bool enabled);
    void publish(const FocusedElement& focus);
    void answerConfirmation(std::uint64_t serial, double sentAt, const FocusedElement& answer);
    // Starts a new ask of an answered but unconfirmed question that is still
    // the newest; gives its time, or a negative number when a newer one exists.
    double reaskConfirmation(std::uint64_t serial, double sentAt);

    // The newest live confirmation, under `mutex_`.
    struct Confirmation {
        std::uint64_t serial = 0;  // the focus reading it confirms
        double sentAt = -1;
        bool answered = false;
        bool waiting = false;  // a caller still waits for it
        FocusedElement reading;
    };

    std::function<bool(int)> inputBarrier_;
    std::string keyRegistry_;
    bool describePrograms_ = false;
    std::unique_ptr<Bus> bus_;
    std::atomic<bool> enabled_{false};
    std::atomic<bool> seenOff_{false};  // the switch was read off (see takeSeenOff)
    mutable std::mutex mutex_;
    FocusedElement focus_;
    std::uint64_t lastUnsafeSerial_ = 0;  // see FocusedElement::lastUnsafeSerial
    Confirmation confirmation_;
    std::condition_variable confirmed_;
    std::string reason_;
    std::thread thread_;
};

}  // namespace tarnwick
