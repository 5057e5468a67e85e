#pragma once

// Whether the user is busy at the keyboard: when a key was last pressed and
// whether a drill runs; and whether a read the user waits for (a tab's load)
// is under way. The one-time jobs over the history wait on it between their
// batches, so that they never take the processor, the disk or the writer from
// typing or from what is being shown. Any thread; every call is a few atomic
// operations.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <stop_token>
#include <thread>

namespace tarnwick::user_activity {

using Clock = std::chrono::steady_clock;

// How long after the last key the user still counts as typing.
inline constexpr std::chrono::milliseconds kTypingQuiet{2000};

namespace detail {
inline std::atomic<std::int64_t> lastKeystrokeNs{std::numeric_limits<std::int64_t>::min() / 2};
inline std::atomic<bool> drillRunning{false};
inline std::atomic<int> foregroundReads{0};
inline std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
}  // namespace detail

// A key went down (capture's thread, for every key).
inline void noteKeystroke() { detail::lastKeystrokeNs.store(detail::nowNs(), std::memory_order_relaxed); }

// A drill began or ended (one runs at a time).
inline void setDrillRunning(bool running) { detail::drillRunning.store(running, std::memory_order_relaxed); }

// A read of the database's foreground lane was queued, or it ended (ran or
// was dropped).
inline void foregroundReadQueued() { detail::foregroundReads.fetch_add(1, std::memory_order_relaxed); }
inline void foregroundReadEnded() { detail::foregroundReads.fetch_sub(1, std::memory_order_relaxed); }
inline bool foregroundReadsPending() { return detail::foregroundReads.load(std::memory_order_relaxed) > 0; }

// True while a drill runs or a key went down within `quiet`.
inline bool isBusy(std::chrono::nanoseconds quiet = kTypingQuiet) {
    if (detail::drillRunning.load(std::memory_order_relaxed)) return true;
    return detail::nowNs() - detail::lastKeystrokeNs.load(std::memory_order_relaxed) < quiet.count();
}

// Returns once the user is no longer busy and no foreground read is pending,
// or at once when `stop` is requested. Never call it while holding a lock or
// the writer, nor from a foreground read.
inline void waitUntilIdle(std::stop_token stop = {}, std::chrono::nanoseconds quiet = kTypingQuiet) {
    constexpr std::chrono::milliseconds kPoll{100}, kReadPoll{10};
    while (!stop.stop_requested()) {
        if (isBusy(quiet)) {
            std::this_thread::sleep_for(kPoll);
        } else if (foregroundReadsPending()) {
            std::this_thread::sleep_for(kReadPoll);  // a tab's load: a fraction of a second
        } else {
            return;
        }
    }
}

}  // namespace tarnwick::user_activity
