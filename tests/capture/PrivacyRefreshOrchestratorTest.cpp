#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/PrivacyRefreshOrchestrator.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick::test {
namespace {

// A timer whose work falls due only as the test moves its clock on, on the test's thread.
class SteppedTimer final : public CaptureTimer {
public:
    Token schedule(double delaySeconds, std::function<void()> work) override {
        std::lock_guard lock(lock_);
        const Token token = nextToken_++;
        due_.emplace(now_ + std::max(delaySeconds, 0.0), std::make_pair(token, std::move(work)));
        return token;
    }
    bool cancel(Token token) override {
        std::lock_guard lock(lock_);
        return std::erase_if(due_, [token](const auto& entry) { return entry.second.first == token; }) > 0;
    }
    // Moves the clock on by `seconds`, running what falls due in deadline order.
    void advance(double seconds) {
        std::unique_lock lock(lock_);
        now_ += seconds;
        while (!due_.empty() && due_.begin()->first <= now_) {
            auto work = std::move(due_.begin()->second.second);
            due_.erase(due_.begin());
            lock.unlock();
            work();
            lock.lock();
        }
    }

private:
    std::mutex lock_;
    double now_ = 0;
    Token nextToken_ = 1;
    std::multimap<double, std::pair<Token, std::function<void()>>> due_;
};

// Records every run; a run finishes when the test says so (or at once).
struct Harness {
    explicit Harness(std::unique_ptr<CaptureTimer> owned = std::make_unique<CaptureTimer>())
        : timer(std::move(owned)) {}

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PrivacyRefreshReason> runs;
    std::vector<std::function<void()>> open;  // runs not finished yet
    std::vector<std::string> failures;
    bool finishAtOnce = true;
    std::atomic<double> now{100.0};
    std::unique_ptr<CaptureTimer> timer;
    std::shared_ptr<PrivacyRefreshOrchestrator> orchestrator = PrivacyRefreshOrchestrator::create(
        [this](PrivacyRefreshReason reason, double, double, std::function<void()> done) {
            bool atOnce;
            {
                std::lock_guard lock(mutex);
                runs.push_back(reason);
                atOnce = finishAtOnce;
                if (!atOnce) open.push_back(done);
            }
            changed.notify_all();
            if (atOnce) done();
        },
        [this](const std::string& message) {
            std::lock_guard lock(mutex);
            failures.push_back(message);
        },
        *timer, [this] { return now.load(); });

    bool waitForRuns(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return runs.size() >= n; });
    }
    // Waits until no refresh is in flight: a run is recorded before it finishes.
    bool waitUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (orchestrator->isInFlightForTesting()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::size_t runCount() {
        std::lock_guard lock(mutex);
        return runs.size();
    }
    void finishOpen() {
        std::vector<std::function<void()>> done;
        {
            std::lock_guard lock(mutex);
            done.swap(open);
        }
        for (auto& d : done) d();
    }
};

TEST(PrivacyRefreshOrchestratorTest, ANewerRequestReplacesThePendingOneAndWaitsItsOwnDelay) {
    auto stepped = std::make_unique<SteppedTimer>();
    SteppedTimer& timer = *stepped;
    Harness h(std::move(stepped));
    const auto replacedBefore = telemetryCounter("privacy_refresh.coalesce.replaced_pending_work|reason=focusedElementChange");
    h.orchestrator->enqueue(false, PrivacyRefreshReason::focusedElementChange, 100.0);
    timer.advance(0.06);
    h.now = 100.06;
    h.orchestrator->enqueue(false, PrivacyRefreshReason::focusedElementChange, 100.06);
    // Past the replaced request's delay, not yet the newer one's: not served early.
    timer.advance(0.115);
    EXPECT_EQ(h.runCount(), 0u);
    timer.advance(0.01);
    EXPECT_EQ(h.runCount(), 1u);
    timer.advance(1.0);
    EXPECT_EQ(h.runCount(), 1u);
    EXPECT_EQ(telemetryCounter("privacy_refresh.coalesce.replaced_pending_work|reason=focusedElementChange") - replacedBefore, 1);
}

TEST(PrivacyRefreshOrchestratorTest, NonForcedRequestsSoonAfterARefreshAreDroppedForcedOnesRun) {
    Harness h;
    h.orchestrator->enqueue(true, PrivacyRefreshReason::startup, 100.0);
    ASSERT_TRUE(h.waitForRuns(1));
    ASSERT_TRUE(h.waitUntilIdle());
    h.now = 100.2;
    const auto before = telemetryCounter("privacy_refresh.coalesce.min_interval_drop|reason=focusedElementChange");
    h.orchestrator->enqueue(false, PrivacyRefreshReason::focusedElementChange, 100.2);
    EXPECT_EQ(telemetryCounter("privacy_refresh.coalesce.min_interval_drop|reason=focusedElementChange") - before, 1);
    h.orchestrator->enqueue(true, PrivacyRefreshReason::focusedWindowChange, 100.2);
    ASSERT_TRUE(h.waitForRuns(2));
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.runs.back(), PrivacyRefreshReason::focusedWindowChange);
}

TEST(PrivacyRefreshOrchestratorTest, RequestsDuringARefreshBecomeOneForcedFollowup) {
    Harness h;
    h.finishAtOnce = false;
    h.orchestrator->enqueue(true, PrivacyRefreshReason::appSwitch, 100.0);
    ASSERT_TRUE(h.waitForRuns(1));
    for (int i = 0; i < 3; ++i) h.orchestrator->enqueue(true, PrivacyRefreshReason::inputSourceChange, 100.0);
    EXPECT_TRUE(h.orchestrator->isInFlightForTesting());
    {
        std::lock_guard lock(h.mutex);
        h.finishAtOnce = true;
    }
    h.finishOpen();
    ASSERT_TRUE(h.waitForRuns(2));
    EXPECT_FALSE(h.waitForRuns(3, std::chrono::milliseconds(300)));
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.runs[1], PrivacyRefreshReason::forcedFollowup);
}

TEST(PrivacyRefreshOrchestratorTest, CancelForgetsThePendingRequestAndTheOwedFollowup) {
    Harness h;
    h.finishAtOnce = false;
    h.orchestrator->enqueue(true, PrivacyRefreshReason::appSwitch, 100.0);
    ASSERT_TRUE(h.waitForRuns(1));
    h.orchestrator->enqueue(true, PrivacyRefreshReason::systemWake, 100.0);  // owed follow-up
    h.orchestrator->cancel();
    EXPECT_TRUE(h.orchestrator->isInFlightForTesting());
    h.finishOpen();
    EXPECT_FALSE(h.orchestrator->isInFlightForTesting());
    EXPECT_FALSE(h.waitForRuns(2, std::chrono::milliseconds(300)));
}

TEST(PrivacyRefreshOrchestratorTest, ABrokenInvariantIsRepairedCountedAndReported) {
    Harness h;
    const auto before = telemetryCounter("privacy_refresh.invariant_failure|context=enqueue_pre");
    h.orchestrator->breakInvariantForTesting();
    h.orchestrator->enqueue(true, PrivacyRefreshReason::manual, 100.0);
    EXPECT_EQ(telemetryCounter("privacy_refresh.invariant_failure|context=enqueue_pre") - before, 1);
    EXPECT_FALSE(h.waitForRuns(1, std::chrono::milliseconds(200)));
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.failures, std::vector<std::string>{"scheduled_state_mismatch:enqueue_pre"});
}

}  // namespace
}  // namespace tarnwick::test
