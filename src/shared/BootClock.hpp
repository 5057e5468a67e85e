#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tarnwick {

// Time since boot that keeps counting while the computer sleeps
// (CLOCK_BOOTTIME), with one-shot deadlines on it. Work that falls due runs on
// the clock's own thread (the system clock) or inside `advance` (the tests'
// fake) and must only hand itself on, for example post to the main thread.
class BootClock {
public:
    using Duration = std::chrono::nanoseconds;
    using Token = std::uint64_t;  // 0 is never a token

    virtual ~BootClock() = default;

    virtual Duration now() const = 0;
    // Runs `onDue` once `now()` reaches `deadline` (at once when it has).
    virtual Token scheduleAt(Duration deadline, std::function<void()> onDue) = 0;
    // Drops `token` if it has not fallen due; a call already running is not waited for.
    virtual void cancel(Token token) = 0;

    // The process-wide clock on CLOCK_BOOTTIME; its thread starts with the
    // first deadline.
    static BootClock& system();
};

}  // namespace tarnwick
