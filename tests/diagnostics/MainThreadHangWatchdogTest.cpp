#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "diagnostics/MainThreadHangWatchdog.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

const std::string kUnresponsive =
    "event=shared.main_thread_hang_watchdog.hangwatchdog_main_thread_unresponsive_for_ms duration_ms=";
const std::string kRecovered =
    "event=shared.main_thread_hang_watchdog.hangwatchdog_main_thread_recovered_after_ms duration_ms=";

// The test's main thread, which also tells when a probe has been posted.
class ProbedMainThread final : public MainThreadExecutor {
public:
    void post(std::function<void()> work) override {
        inner_.post(std::move(work));
        {
            std::lock_guard lock(mutex_);
            ++posts_;
        }
        posted_.notify_all();
    }
    bool isMainThread() const override { return inner_.isMainThread(); }

    bool waitForPosts(int count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, timeout, [&] { return posts_ >= count; });
    }
    int posts() {
        std::lock_guard lock(mutex_);
        return posts_;
    }
    ManualMainThreadExecutor& queue() { return inner_; }

private:
    ManualMainThreadExecutor inner_;
    std::mutex mutex_;
    std::condition_variable posted_;
    int posts_ = 0;
};

// The durations of the watchdog's lines in the ring, oldest first.
std::vector<long> durations(const std::string& prefix) {
    std::vector<long> found;
    for (const auto& line : AppLog::recentLines(200)) {
        const auto at = line.find(prefix);
        if (at != std::string::npos) found.push_back(std::stol(line.substr(at + prefix.size())));
    }
    return found;
}

template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = SteadyClock::now() + timeout;
    while (!done()) {
        if (SteadyClock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class MainThreadHangWatchdogTest : public ::testing::Test {
protected:
    // The journal finishes writing before its folder goes.
    void TearDown() override { DiagnosticsJournal::shared().recentBreadcrumbs(0); }

    test::TempHome home;
    ProbedMainThread main;
    const std::size_t hangsBefore = durations(kUnresponsive).size();
    const std::size_t recoveriesBefore = durations(kRecovered).size();

    std::vector<long> newHangs() {
        auto all = durations(kUnresponsive);
        return {all.begin() + static_cast<long>(std::min(hangsBefore, all.size())), all.end()};
    }
    std::vector<long> newRecoveries() {
        auto all = durations(kRecovered);
        return {all.begin() + static_cast<long>(std::min(recoveriesBefore, all.size())), all.end()};
    }
};

}  // namespace

TEST_F(MainThreadHangWatchdogTest, AMainThreadBlockedForTwoAndAHalfSecondsIsReportedOnceWithItsRecovery) {
    MainThreadHangWatchdog watchdog(&main);
    watchdog.start();
    ASSERT_TRUE(main.waitForPosts(1));
    const auto blockedSince = SteadyClock::now();  // the main thread drains nothing from here on

    ASSERT_TRUE(eventually([&] { return newHangs().size() == 1; }, 5s));
    std::this_thread::sleep_until(blockedSince + 2500ms);
    ASSERT_TRUE(main.queue().drainUntil([&] { return newRecoveries().size() == 1; }, 10s));
    watchdog.stop();

    const auto hangs = newHangs();
    const auto recoveries = newRecoveries();
    ASSERT_EQ(hangs.size(), 1u);
    ASSERT_EQ(recoveries.size(), 1u);
    EXPECT_GE(hangs[0], 2000);
    EXPECT_LT(hangs[0], 2500 + 1000);  // noticed at the first tick past the threshold
    EXPECT_GE(recoveries[0], 2500);
    EXPECT_LT(recoveries[0], 2500 + 5000);
}

TEST_F(MainThreadHangWatchdogTest, AShortStallIsNotReported) {
    MainThreadHangWatchdog watchdog(&main);
    watchdog.start();
    ASSERT_TRUE(main.waitForPosts(1));
    std::this_thread::sleep_for(1s);  // a real stall under the threshold: the watchdog measures time
    main.queue().drain();
    // The next probe goes out only after the answer reached the watchdog.
    ASSERT_TRUE(main.waitForPosts(2));
    main.queue().drain();
    watchdog.stop();
    EXPECT_TRUE(newHangs().empty());
    EXPECT_TRUE(newRecoveries().empty());
}

TEST_F(MainThreadHangWatchdogTest, NothingIsLoggedAfterAStop) {
    {
        MainThreadHangWatchdog watchdog(&main);
        watchdog.start();
        watchdog.start();  // no second timer
        ASSERT_TRUE(main.waitForPosts(1));
        watchdog.stop();
        std::this_thread::sleep_for(2600ms);  // past the threshold, had it kept running
        main.queue().drain();                 // the late answer finds no probe
        EXPECT_EQ(main.posts(), 1);
        EXPECT_TRUE(newHangs().empty());
        watchdog.start();
        ASSERT_TRUE(main.waitForPosts(2));
    }
    // The watchdog is gone; its last probe does nothing on the main thread.
    EXPECT_EQ(main.queue().drain(), 1);
    EXPECT_TRUE(newHangs().empty());
    EXPECT_TRUE(newRecoveries().empty());
}
