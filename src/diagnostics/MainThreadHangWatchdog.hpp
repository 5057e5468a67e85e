#pragma once

#include <memory>

namespace tarnwick {

class MainThreadExecutor;

// Notices a main thread that stops answering: every 500 ms, when no probe is
// outstanding, it posts a tiny probe to the main thread, which only hands an
// acknowledgement back. A probe 2000 ms old or older is logged once as
// "unresponsive" (error), and its late answer as "recovered" (info), each with
// the elapsed milliseconds. Runs on a serial queue of its own with the
// monotonic clock; the main thread never waits for it.
class MainThreadHangWatchdog {
public:
    static constexpr long long kProbeIntervalMs = 500;
    static constexpr double kHangThresholdMs = 2000.0;

    // The process-wide watchdog, probing through `MainThreadExecutor::current()`.
    static MainThreadHangWatchdog& shared();

    // Probes through `executor`, or the installed executor when none is given.
    // `executor` must outlive the watchdog.
    explicit MainThreadHangWatchdog(MainThreadExecutor* executor = nullptr);
    // Stops; a probe still waiting on the main thread then does nothing.
    ~MainThreadHangWatchdog();
    MainThreadHangWatchdog(const MainThreadHangWatchdog&) = delete;
    MainThreadHangWatchdog& operator=(const MainThreadHangWatchdog&) = delete;

    // Both return at once and take effect on the watchdog's queue. Starting a
    // running watchdog does nothing; stopping clears everything, and nothing
    // is logged for a probe answered after the stop.
    void start();
    void stop();

private:
    class Core;
    std::shared_ptr<Core> core_;
};

}  // namespace tarnwick
