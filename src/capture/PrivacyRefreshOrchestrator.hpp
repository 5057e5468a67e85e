#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/CaptureTimer.hpp"
#include "capture/PrivacyRefreshReason.hpp"

namespace tarnwick {

// Stands between the many privacy refresh requests and the one refresh
// routine: drops non-forced requests that come too soon after the last
// completed refresh, delays them by a short debounce, lets a newer request
// replace the pending one, never runs two refreshes at once, and turns
// requests absorbed during a refresh into one forced follow-up. Safe from any
// thread; no lock is held while the runner or the handler is called.
class PrivacyRefreshOrchestrator : public std::enable_shared_from_this<PrivacyRefreshOrchestrator> {
public:
    static constexpr double kMinimumRefreshInterval = 0.35;
    static constexpr double kDebouncedRefreshDelay = 0.12;

    // Performs one refresh and calls `done` when it has finished (on any thread).
    using Runner = std::function<void(PrivacyRefreshReason reason, double requestedAt, double debounceDelayMs,
                                      std::function<void()> done)>;
    using InvariantFailureHandler = std::function<void(const std::string& message)>;

    // `now` gives seconds on the clock of `requestedAt`.
    static std::shared_ptr<PrivacyRefreshOrchestrator> create(Runner runner, InvariantFailureHandler handler,
                                                              CaptureTimer& timer, std::function<double()> now);

    void enqueue(bool force, PrivacyRefreshReason reason, double requestedAt);
    void cancel();

    bool isInFlightForTesting() const;
    // A request is scheduled or a refresh is running.
    bool isBusy() const;
    // Leaves a request without its task, as a broken invariant would.
    void breakInvariantForTesting();

private:
    struct ScheduledRequest {
        bool force = false;
        PrivacyRefreshReason reason = PrivacyRefreshReason::manual;
        double requestedAt = 0;
        double debounceDelayMs = 0;
    };
    struct Calls;  // what to call once the lock is released

    PrivacyRefreshOrchestrator(Runner runner, InvariantFailureHandler handler, CaptureTimer& timer,
                               std::function<double()> now);
    void enqueueLocked(bool force, PrivacyRefreshReason reason, double requestedAt, Calls& calls);
    void run(std::uint64_t task);
    void finished();
    bool verifyScheduledState(const char* context, Calls& calls);
    void perform(Calls& calls);

    Runner runner_;
    InvariantFailureHandler invariantFailureHandler_;
    CaptureTimer& timer_;
    std::function<double()> now_;

    mutable std::mutex mutex_;
    bool inFlight_ = false;
    bool pendingForced_ = false;
    std::optional<double> lastRefreshAt_;  // none: never completed
    std::optional<ScheduledRequest> scheduledRequest_;
    std::optional<std::uint64_t> scheduledTask_;  // id of the task that will run it
    CaptureTimer::Token scheduledTimer_ = 0;
    std::uint64_t nextTask_ = 1;
};

}  // namespace tarnwick
