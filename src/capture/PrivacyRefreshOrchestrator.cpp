#include "capture/PrivacyRefreshOrchestrator.hpp"

#include <vector>

#include "diagnostics/PerformanceTelemetry.hpp"

namespace tarnwick {

struct PrivacyRefreshOrchestrator::Calls {
    std::vector<std::string> failures;  // invariant failure messages
    std::optional<ScheduledRequest> run;  // the request to hand to the runner
};

std::shared_ptr<PrivacyRefreshOrchestrator> PrivacyRefreshOrchestrator::create(Runner runner,
                                                                               InvariantFailureHandler handler,
                                                                               CaptureTimer& timer,
                                                                               std::function<double()> now) {
    return std::shared_ptr<PrivacyRefreshOrchestrator>(
        new PrivacyRefreshOrchestrator(std::move(runner), std::move(handler), timer, std::move(now)));
}

PrivacyRefreshOrchestrator::PrivacyRefreshOrchestrator(Runner runner, InvariantFailureHandler handler,
                                                       CaptureTimer& timer, std::function<double()> now)
    : runner_(std::move(runner)), invariantFailureHandler_(std::move(handler)), timer_(timer), now_(std::move(now)) {}

void PrivacyRefreshOrchestrator::enqueue(bool force, PrivacyRefreshReason reason, double requestedAt) {
    Calls calls;
    {
        std::lock_guard lock(mutex_);
        enqueueLocked(force, reason, requestedAt, calls);
    }
    perform(calls);
}

void PrivacyRefreshOrchestrator::enqueueLocked(bool force, PrivacyRefreshReason reason, double requestedAt,
                                               Calls& calls) {
    const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(reason)}};
    if (!verifyScheduledState("enqueue_pre", calls)) return;
    double delayMs = 0;
    if (!force) {
        if (lastRefreshAt_ && now_() - *lastRefreshAt_ < kMinimumRefreshInterval) {
            PerformanceTelemetry::increment("privacy_refresh.coalesce.min_interval_drop", 1, tags);
            return;
        }
        delayMs = kDebouncedRefreshDelay * 1000.0;
    } else if (inFlight_) {
        pendingForced_ = true;
        PerformanceTelemetry::increment("privacy_refresh.coalesce.inflight_drop", 1, tags);
        verifyScheduledState("enqueue_force_inflight", calls);
        return;
    }
    PerformanceTelemetry::recordSample("privacy_refresh.debounce_delay_ms", delayMs, tags);
    if (scheduledTask_) {
        // The replaced task never runs: a newer request waits its own full delay.
        PerformanceTelemetry::increment("privacy_refresh.coalesce.replaced_pending_work", 1, tags);
        timer_.cancel(scheduledTimer_);
    }
    scheduledRequest_ = ScheduledRequest{force, reason, requestedAt, delayMs};
    const std::uint64_t task = nextTask_++;
    scheduledTask_ = task;
    std::weak_ptr<PrivacyRefreshOrchestrator> weak = weak_from_this();
    scheduledTimer_ = timer_.schedule(delayMs / 1000.0, [weak, task] {
        if (auto self = weak.lock()) self->run(task);
    });
    verifyScheduledState("enqueue_post", calls);
}

void PrivacyRefreshOrchestrator::run(std::uint64_t task) {
    Calls calls;
    {
        std::lock_guard lock(mutex_);
        if (!verifyScheduledState("run_pre", calls)) {
            // fall through to perform the handler calls
        } else if (scheduledTask_ != task) {
            // A replaced or cancelled task that fired before it could be cancelled: it ends here.
            if (!scheduledRequest_ && !scheduledTask_) verifyScheduledState("run_missing_request", calls);
        } else if (!scheduledRequest_) {
            scheduledTask_.reset();
            verifyScheduledState("run_missing_request", calls);
        } else {
            ScheduledRequest request = *scheduledRequest_;
            scheduledRequest_.reset();
            scheduledTask_.reset();
            scheduledTimer_ = 0;
            if (verifyScheduledState("run_after_dequeue", calls)) {
                if (inFlight_) {
                    pendingForced_ = true;
                    PerformanceTelemetry::increment("privacy_refresh.coalesce.reentered_while_inflight", 1,
                                                    {{"reason", rawValue(request.reason)}});
                    verifyScheduledState("run_reentered", calls);
                } else {
                    inFlight_ = true;
                    calls.run = request;
                }
            }
        }
    }
    perform(calls);
}

void PrivacyRefreshOrchestrator::finished() {
    Calls calls;
    {
        std::lock_guard lock(mutex_);
        lastRefreshAt_ = now_();
        inFlight_ = false;
        if (pendingForced_) {
            pendingForced_ = false;
            enqueueLocked(true, PrivacyRefreshReason::forcedFollowup, now_(), calls);
        }
        verifyScheduledState("run_post", calls);
    }
    perform(calls);
}

void PrivacyRefreshOrchestrator::cancel() {
    Calls calls;
    {
        std::lock_guard lock(mutex_);
        if (scheduledTask_) timer_.cancel(scheduledTimer_);
        scheduledTask_.reset();
        scheduledRequest_.reset();
        scheduledTimer_ = 0;
        pendingForced_ = false;
        verifyScheduledState("cancel", calls);
    }
    perform(calls);
}

bool PrivacyRefreshOrchestrator::verifyScheduledState(const char* context, Calls& calls) {
    if (scheduledRequest_.has_value() == scheduledTask_.has_value()) return true;
    if (scheduledTask_) timer_.cancel(scheduledTimer_);
    scheduledTask_.reset();
    scheduledRequest_.reset();
    scheduledTimer_ = 0;
    inFlight_ = false;
    pendingForced_ = false;
    PerformanceTelemetry::increment("privacy_refresh.invariant_failure", 1, {{"context", context}});
    calls.failures.push_back(std::string("scheduled_state_mismatch:") + context);
    return false;
}

void PrivacyRefreshOrchestrator::perform(Calls& calls) {
    for (const auto& message : calls.failures)
        if (invariantFailureHandler_) invariantFailureHandler_(message);
    if (calls.run) {
        std::weak_ptr<PrivacyRefreshOrchestrator> weak = weak_from_this();
        runner_(calls.run->reason, calls.run->requestedAt, calls.run->debounceDelayMs, [weak] {
            if (auto self = weak.lock()) self->finished();
        });
    }
}

bool PrivacyRefreshOrchestrator::isBusy() const {
    std::lock_guard lock(mutex_);
    return inFlight_ || scheduledTask_.has_value();
}

bool PrivacyRefreshOrchestrator::isInFlightForTesting() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

void PrivacyRefreshOrchestrator::breakInvariantForTesting() {
    std::lock_guard lock(mutex_);
    scheduledRequest_ = ScheduledRequest{};
    scheduledTask_.reset();
}

}  // namespace tarnwick
