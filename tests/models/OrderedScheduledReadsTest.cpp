#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseReadLabel.hpp"
#include "models/OrderedScheduledReads.hpp"
#include "shared/CancellationError.hpp"
#include "tests/support/ManagerTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

class OrderedScheduledReadsTest : public ::testing::Test, public ManagerFixture {
protected:
    void SetUp() override { manager_ = openManager(); }
    void TearDown() override { manager_->shutdown(); }

    std::string failureOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no failure";
    }

    std::shared_ptr<DatabaseManager> manager_;
};

TEST_F(OrderedScheduledReadsTest, ReadsRunSideBySideWhateverOrderTheyAreTakenIn) {
    auto firstStarted = std::make_shared<std::promise<void>>();
    auto secondStarted = std::make_shared<std::promise<void>>();
    OrderedScheduledReads reads(*manager_, DatabaseQueryIntent::foreground);
    // Each read waits for the other to have started: only side by side do both see it.
    auto first = reads.begin("ordered_scheduled_reads_test.first",
                             [firstStarted, seen = secondStarted->get_future().share()](Connection&) {
                                 firstStarted->set_value();
                                 return seen.wait_for(5s) == std::future_status::ready;
                             });
    auto second = reads.begin("ordered_scheduled_reads_test.second",
                              [secondStarted, seen = firstStarted->get_future().share()](Connection&) {
                                  secondStarted->set_value();
                                  return seen.wait_for(5s) == std::future_status::ready;
                              });
    EXPECT_TRUE(reads.take(first));
    EXPECT_TRUE(reads.take(second));
}

TEST_F(OrderedScheduledReadsTest, TheFirstFailureInTakeOrderIsThrownEvenWhenALaterOneFailedSooner) {
    OrderedScheduledReads reads(*manager_, DatabaseQueryIntent::foreground);
    auto slow = reads.begin("ordered_scheduled_reads_test.slow", [](Connection&) -> int {
        std::this_thread::sleep_for(100ms);  // most likely fails after the quick one; either order passes
        throw std::runtime_error("slow read failed");
    });
    auto quick = reads.begin("ordered_scheduled_reads_test.quick",
                             [](Connection&) -> int { throw std::runtime_error("quick read failed"); });
    EXPECT_EQ(failureOf([&] { reads.take(slow); }), "slow read failed");
    EXPECT_TRUE(reads.cancelled());
    (void)quick;
}

TEST_F(OrderedScheduledReadsTest, AFailureCancelsTheReadsNotStartedAndWaitsForTheRunningOnes) {
    constexpr int kRunning = 4;  // with the failing read, every thread of the foreground queue
    std::atomic<int> started = 0, ended = 0;
    std::atomic<bool> queuedRan = false;
    {
        OrderedScheduledReads reads(*manager_, DatabaseQueryIntent::foreground);
        auto failing = reads.begin("ordered_scheduled_reads_test.failing", [&](Connection&) -> int {
            while (started < kRunning) std::this_thread::sleep_for(1ms);
            throw std::runtime_error("failed");
        });
        // Four reads running, then one for the thread the failing read frees.
        for (int i = 0; i < kRunning + 1; ++i) {
            reads.begin("ordered_scheduled_reads_test.read", [&](Connection&) {
                ++started;
                std::this_thread::sleep_for(300ms);  // still running when the failure comes, most likely
                ++ended;
                return 1;
            });
        }
        auto queued = reads.begin("ordered_scheduled_reads_test.queued", [&](Connection&) {
            queuedRan = true;
            return 2;
        });
        EXPECT_EQ(failureOf([&] { reads.take(failing); }), "failed");
        EXPECT_GE(started, kRunning);
        EXPECT_EQ(ended, started);  // every read that started has ended
        EXPECT_EQ(failureOf([&] { reads.take(queued); }), CancellationError().what());
    }
    EXPECT_FALSE(queuedRan);
}

TEST_F(OrderedScheduledReadsTest, TheReadLabelBoundWhenAReadBeginsTagsItsTelemetry) {
    const auto key = PerformanceTelemetry::makeMetricKey(
        "db_read.total_ms", {{"intent", "foreground"}, {"lane", "foreground"}, {"label", "overview.test.reads"}});
    const auto samples = [&] {
        const auto snapshot = PerformanceTelemetry::snapshot();
        const auto found = snapshot.samples.find(key);
        return found == snapshot.samples.end() ? std::size_t(0) : found->second.size();
    };
    const auto before = samples();
    {
        OrderedScheduledReads reads(*manager_, DatabaseQueryIntent::foreground);
        std::optional<ScopedDatabaseReadLabel> label(std::in_place, AppLogName("overview.test.reads"));
        auto labelled = reads.begin("ordered_scheduled_reads_test.labelled",
                                    [](Connection&) { return currentDatabaseReadLabel(); });
        label.reset();
        auto plain = reads.begin("ordered_scheduled_reads_test.plain", [](Connection&) { return 0; });
        // The label belongs to the read's telemetry, not to the thread that runs it.
        EXPECT_EQ(reads.take(labelled), std::nullopt);
        reads.take(plain);
    }
    EXPECT_EQ(samples(), before + 1);
}

}  // namespace
