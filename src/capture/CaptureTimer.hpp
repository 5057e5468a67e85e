#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace tarnwick {

// One-shot delayed work on a thread of its own ("Tarnwick.CaptureTimer"): the
// debounces, probe time-outs, polls and idle checks of capture. Work runs on
// the timer thread and must only hand itself on (post to the main thread,
// queue elsewhere); it never runs after `cancel` returned true for it. Tests
// override `schedule` and `cancel` to fire work when they move their clock on.
class CaptureTimer {
public:
    using Clock = std::chrono::steady_clock;
    using Token = std::uint64_t;  // 0 is never a token

    CaptureTimer();
    virtual ~CaptureTimer();  // drops what has not fired, then joins
    CaptureTimer(const CaptureTimer&) = delete;
    CaptureTimer& operator=(const CaptureTimer&) = delete;

    // The process-wide timer.
    static CaptureTimer& shared();

    // Runs `work` once after `delaySeconds` (negative counts as 0).
    virtual Token schedule(double delaySeconds, std::function<void()> work);
    // True when `token` was pending and now never runs; false when it already
    // ran or is running (a running item is not waited for).
    virtual bool cancel(Token token);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, std::pair<Token, std::function<void()>>> pending_;
    Token nextToken_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarnwick
