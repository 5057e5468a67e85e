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

    // Answers with the last reading, confirmed as of `notBefore`, while the
    // program is responsive; while it is not, the answer is still awaited.
    FocusedElement confirmFocus(std::int32_t processId, double notBefore, double) override {
        ++confirmations_;
        std::lock_guard lock(mutex_);
        if (focus_.state != FocusedElement::State::resolved || focus_.processId != processId) return FocusedElement{};
        if (!responsive_) {
            FocusedElement awaited;
            awaited.state = FocusedElement::State::resolving;
            awaited.processId = processId;
            return awaited;
        }
        FocusedElement confirmed = focus_;
        confirmed.confirmedAt = staleAnswers_ ? notBefore - 1.0 : notBefore;
        return confirmed;
    }
    // Answers with a reading taken before the time asked for.
    void setStaleAnswers(bool stale) {
        std::lock_guard lock(mutex_);
        staleAnswers_ = stale;
    }
    void setResponsive(bool responsive) {
        std::lock_guard lock(mutex_);
        responsive_ = responsive;
    }
    int confirmations() const { return confirmations_.load(); }
    // The late answer of an awaited confirmation.
    void answerLate() {
        FocusedElement answer = focusedElement();
        focusConfirmed.emit(answer);
    }

    void setEnabled(bool enabled) {
        if (enabled_.exchange(enabled) != enabled) enabledChanged.emit(enabled);
    }
    void setGrantOnRequest(bool grant) { grantOnRequest_ = grant; }
    int enableRequests() const { return enableRequests_.load(); }

    // A focus change as the real monitor reports it: `resolving`, then `element`
    // (its serial is assigned here).
    void focus(FocusedElement element) {
        publishResolving(element.processId, false);
        publishRead(std::move(element));
    }
    // A change of the focused object where it is, as the real monitor reports
    // it: `resolving` in place, `meanwhile` (keys typed before it is read
    // again), then `element` in place.
    template <typename Meanwhile>
    void changeInPlace(FocusedElement element, Meanwhile meanwhile) {
        element.inPlace = true;
        publishResolving(element.processId, true);
        meanwhile();
        publishRead(std::move(element));
    }
    // Only the first half: the object is still being read (a hung program).
    void focusPending(std::int32_t processId) { publishResolving(processId, false); }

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
    // A new reading begins: `resolving` under a new serial.
    void publishResolving(std::int32_t processId, bool inPlace) {
        FocusedElement pending;
        {
            std::lock_guard lock(mutex_);
            pending.state = FocusedElement::State::resolving;
            pending.serial = ++serial_;
            pending.processId = processId;
            pending.inPlace = inPlace;
            pending.lastUnsafeSerial = lastUnsafeSerial_;
            focus_ = pending;
        }
        focusChanged.emit(pending);
    }
    // The reading's result, under the serial of the reading it ends.
    void publishRead(FocusedElement element) {
        {
            std::lock_guard lock(mutex_);
            element.serial = serial_;
            if (element.state == FocusedElement::State::failed || element.isPasswordField) lastUnsafeSerial_ = serial_;
            element.lastUnsafeSerial = lastUnsafeSerial_;
            focus_ = element;
        }
        focusChanged.emit(element);
    }

    std::atomic<bool> enabled_;
    std::atomic<bool> grantOnRequest_{true};
    std::atomic<int> enableRequests_{0};
    std::atomic<int> confirmations_{0};
    bool responsive_ = true;
    bool staleAnswers_ = false;
    mutable std::mutex mutex_;
    FocusedElement focus_;
    std::uint64_t serial_ = 0;
    std::uint64_t lastUnsafeSerial_ = 0;
};

}  // namespace tarnwick
