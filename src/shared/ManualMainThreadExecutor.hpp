#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

// A main thread for tests and tools without an event loop: posted work waits
// until the owning thread drains it. The "main thread" is the thread that
// created the executor.
class ManualMainThreadExecutor final : public MainThreadExecutor {
public:
    ManualMainThreadExecutor();

    void post(std::function<void()> work) override;
    bool isMainThread() const override;

    // Runs everything posted so far and what that posts in turn; returns how
    // many items ran. Call on the main thread.
    int drain();
    // Drains until `done()` holds or `timeout` passes; returns `done()`.
    template <typename Predicate>
    bool drainUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            drain();
            if (done()) return true;
            std::unique_lock lock(mutex_);
            if (!posted_.wait_until(lock, deadline, [this] { return !pending_.empty(); })) return done();
        }
    }

private:
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace tarnwick
