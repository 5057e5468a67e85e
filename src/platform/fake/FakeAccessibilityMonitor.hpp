#pragma once

#include <atomic>
#include <mutex>

#include "platform/AccessibilityMonitor.hpp"

namespace tarnwick {

class FakeAccessibilityMonitor final : public AccessibilityMonitor {
public:
    explicit FakeAccessibilityMonitor(bool enabled = true) : enabled_(enabled) {}

    bool isEnabled() const override { return enabled_.load(); }
    // Counts the request; switches the bus on when `grantOnRequest`.
    void requestEnable() override {
        ++enableRequests_;
        if (grantOnRequest_) setEnabled(true);
    }
    FocusedElement focusedElement() const override {
        std::lock_guard lock(mutex_);
        return focus_;
    }

    void setEnabled(bool enabled) {
        if (enabled_.exchange(enabled) != enabled) enabledChanged.emit(enabled);
    }
    void setGrantOnRequest(bool grant) { grantOnRequest_ = grant; }
    int enableRequests() const { return enableRequests_.load(); }

    // A focus change as the real monitor reports it: `resolving`, then `element`
    // (its serial is assigned here).
    void focus(FocusedElement element) {
        FocusedElement pending;
        {
            std::lock_guard lock(mutex_);
            pending.state = FocusedElement::State::resolving;
            pending.serial = ++serial_;
            pending.processId = element.processId;
            focus_ = pending;
        }
        focusChanged.emit(pending);
        {
            std::lock_guard lock(mutex_);
            element.serial = serial_;
            focus_ = element;
        }
        focusChanged.emit(element);
    }
    // Only the first half: the object is still being read (a hung program).
    void focusPending(std::int32_t processId) {
        FocusedElement pending;
        {
            std::lock_guard lock(mutex_);
            pending.state = FocusedElement::State::resolving;
            pending.serial = ++serial_;
            pending.processId = processId;
            focus_ = pending;
        }
        focusChanged.emit(pending);
    }

    static FocusedElement element(std::int32_t pid, std::string role) {
        FocusedElement e;
        e.state = FocusedElement::State::resolved;
        e.processId = pid;
        e.isPasswordField = role == "password text";
        e.isTerminal = role == "terminal";
        e.role = std::move(role);
        return e;
    }

private:
    std::atomic<bool> enabled_;
    std::atomic<bool> grantOnRequest_{true};
    std::atomic<int> enableRequests_{0};
    mutable std::mutex mutex_;
    FocusedElement focus_;
    std::uint64_t serial_ = 0;
};

}  // namespace tarnwick
