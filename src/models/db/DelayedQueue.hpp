#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tarnwick {

// Runs work at a point in time on one thread of its own. Work must be short:
// it hands off to other executors rather than doing the job itself.
class DelayedQueue {
public:
    using Clock = std::chrono::steady_clock;
    using Id = std::uint64_t;

    explicit DelayedQueue(std::string label);
    ~DelayedQueue();  // drops what has not run yet
    DelayedQueue(const DelayedQueue&) = delete;
    DelayedQueue& operator=(const DelayedQueue&) = delete;

    // The process-wide queue, alive until the process ends.
    static DelayedQueue& shared();

    Id schedule(Clock::time_point due, std::function<void()> work);
    // Withdraws work that has not started; returns whether it was withdrawn.
    bool cancel(Id id);

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<Clock::time_point, Id>, std::function<void()>> pending_;
    Id nextId_ = 1;
    bool stopping_ = false;
    std::thread thread_;  // last: starts after the members above exist
};

}  // namespace tarnwick
