#pragma once

#include <mutex>
#include <optional>

#include "platform/KeyEventSource.hpp"

namespace tarnwick {

// A key event source driven by the test: `deliver` runs the handler on the
// calling thread, which plays the capture thread.
class FakeKeyEventSource final : public KeyEventSource {
public:
    StartResult start(Handler handler) override {
        std::lock_guard lock(mutex_);
        if (handler_) return {false, "already running"};
        if (failure_) return {false, *failure_};
        handler_ = std::move(handler);
        ++starts_;
        return {true, {}};
    }
    void stop() override {
        std::lock_guard lock(mutex_);  // waits for a delivery in progress
        handler_ = nullptr;
    }
    bool isRunning() const override {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(handler_);
    }

    // The next starts fail with `reason` (none: they succeed again).
    void failStarts(std::optional<std::string> reason) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(reason);
    }
    // Returns false when not running (the event is lost, as on a real desktop).
    bool deliver(const RawInputEvent& event) {
        std::lock_guard lock(mutex_);
        if (!handler_) return false;
        handler_(event);
        return true;
    }
    // The display went away: delivers `sourceDisabled` and stops.
    void disconnect() {
        std::lock_guard lock(mutex_);
        if (!handler_) return;
        RawInputEvent event;
        event.type = RawInputEvent::Type::sourceDisabled;
        handler_(event);
        handler_ = nullptr;
    }
    int startCount() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }

private:
    mutable std::mutex mutex_;
    Handler handler_;
    std::optional<std::string> failure_;
    int starts_ = 0;
};

}  // namespace tarnwick
