#pragma once

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/ActiveWindowMonitor.hpp"

namespace tarnwick {

class FakeActiveWindowMonitor final : public ActiveWindowMonitor {
public:
    ActiveWindow current() const override {
        std::lock_guard lock(mutex_);
        return current_;
    }
    std::int32_t currentProcessId() const override { return pid_.load(std::memory_order_relaxed); }

    // Makes `window` active; emits `windowChanged` on the calling thread.
    void activate(ActiveWindow window) {
        {
            std::lock_guard lock(mutex_);
            current_ = window;
            pid_.store(window.processId, std::memory_order_relaxed);
        }
        windowChanged.emit(window);
    }
    void retitle(std::string title) {
        ActiveWindow window;
        {
            std::lock_guard lock(mutex_);
            current_.title = std::move(title);
            window = current_;
        }
        titleChanged.emit(window);
    }
    // The active application exits: emits `applicationTerminated`, then no window is active.
    void terminateActive() {
        ActiveWindow old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(current_, {});
            pid_.store(0, std::memory_order_relaxed);
        }
        applicationTerminated.emit(Termination{old.processId, old.applicationId});
        windowChanged.emit(ActiveWindow{});
    }

private:
    mutable std::mutex mutex_;
    ActiveWindow current_;
    std::atomic<std::int32_t> pid_{0};
};

}  // namespace tarnwick
