#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseReadLabel.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "shared/UserActivity.hpp"
#include "tests/support/ManagerTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

std::int64_t counter(const std::string& name, const std::string& intent, const std::string& lane) {
    const auto snapshot = PerformanceTelemetry::snapshot();
    const auto key = PerformanceTelemetry::makeMetricKey(name, {{"intent", intent}, {"lane", lane}});
    auto it = snapshot.counters.find(key);
    return it == snapshot.counters.end() ? 0 : it->second;
}

std::size_t sampleCount(const std::string& name, const std::string& intent, const std::string& lane) {
    const auto snapshot = PerformanceTelemetry::snapshot();
    const auto key = PerformanceTelemetry::makeMetricKey(name, {{"intent", intent}, {"lane", lane}});
    auto it = snapshot.samples.find(key);
    return it == snapshot.samples.end() ? 0 : it->second.size();
}

class ScheduledReadTest : public ::testing::Test, public ManagerFixture {
protected:
    void SetUp() override { manager_ = openManager(); }
    void TearDown() override { manager_->shutdown(); }
    std::shared_ptr<DatabaseManager> manager_;
};

TEST_F(ScheduledReadTest, ReturnsTheValueAndReportsItByIntentAndLane) {
    insertWord(*manager_, "alpha");
    const struct {
        DatabaseQueryIntent intent;
        const char* intentText;
        const char* lane;
    } cases[] = {{DatabaseQueryIntent::foreground, "foreground", "foreground"},
                 {DatabaseQueryIntent::background, "background", "utility"},
                 {DatabaseQueryIntent::batch, "batch", "utility"}};
    for (const auto& c : cases) {
        const auto before = sampleCount("db_read.total_ms", c.intentText, c.lane);
        const auto count = manager_->scheduledRead(
            "test.read", [](Connection& db) { return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events"); },
            c.intent);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(sampleCount("db_read.total_ms", c.intentText, c.lane), before + 1) << c.intentText;
        EXPECT_EQ(sampleCount("db_read.queue_wait_ms", c.intentText, c.lane), before + 1);
        EXPECT_EQ(sampleCount("db_read.execution_ms", c.intentText, c.lane), before + 1);
    }
    EXPECT_EQ(manager_->activeAsyncOperationCount(), 0);
}

TEST_F(ScheduledReadTest, DefaultIntentIsBackgroundUnlessAScopeSaysOtherwise) {
    const auto background = sampleCount("db_read.total_ms", "background", "utility");
    const auto foreground = sampleCount("db_read.total_ms", "foreground", "foreground");
    manager_->scheduledRead("test.read", [](Connection&) { return 0; });
    EXPECT_EQ(sampleCount("db_read.total_ms", "background", "utility"), background + 1);
    {
        ScopedDatabaseQueryIntent scope(DatabaseQueryIntent::foreground);
        manager_->scheduledRead("test.read", [](Connection&) {});  // a read without a value
    }
    EXPECT_EQ(sampleCount("db_read.total_ms", "foreground", "foreground"), foreground + 1);
    EXPECT_EQ(currentDatabaseQueryIntent(), DatabaseQueryIntent::background);
}

TEST_F(ScheduledReadTest, AnOperationsErrorReachesTheCallerUnchangedAndIsCounted) {
    const auto failed = counter("db_read.failed", "batch", "utility");
    struct Marker : std::runtime_error {
        Marker() : std::runtime_error("marker") {}
    };
    EXPECT_THROW(manager_->scheduledRead(
                     "test.read", [](Connection&) -> int { throw Marker(); }, DatabaseQueryIntent::batch),
                 Marker);
    EXPECT_THROW(manager_->scheduledRead(
                     "test.read", [](Connection& db) { return db.fetchOne<int>("SELECT * FROM nowhere"); },
                     DatabaseQueryIntent::batch),
                 DatabaseError);
    EXPECT_EQ(counter("db_read.failed", "batch", "utility"), failed + 2);
    EXPECT_EQ(manager_->activeAsyncOperationCount(), 0);
}

TEST_F(ScheduledReadTest, ASlowReadIsFlaggedUnderItsLabelAndStillDeliversItsValue) {
    // Telemetry keeps a series per bound label, not per read.
    const auto exceeded = [] {
        const auto key = PerformanceTelemetry::makeMetricKey(
            "db_read.slo_exceeded", {{"intent", "foreground"}, {"lane", "foreground"}, {"label", "overview.initial"}});
        const auto snapshot = PerformanceTelemetry::snapshot();
        const auto found = snapshot.counters.find(key);
        return found == snapshot.counters.end() ? std::int64_t(0) : found->second;
    };
    const auto exceededBefore = exceeded();
    int value = 0;
    {
        // A label bound by the caller comes first.
        ScopedDatabaseReadLabel scope(AppLogName("overview.initial"));
        value = manager_->scheduledRead(
            "slow_probe",
            [](Connection&) {
                std::this_thread::sleep_for(130ms);  // the foreground budget is 120 ms
                return 7;
            },
            DatabaseQueryIntent::foreground);
    }
    EXPECT_EQ(value, 7);
    EXPECT_EQ(exceeded(), exceededBefore + 1);
    const auto lines = AppLog::recentLines(30);
    const auto logged = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(
                   "event=models.database_manager.db_read_slow_intent_lane_queue_delay_ms_execution_ms "
                   "intent=foreground lane=foreground label=overview.initial.slow_probe queue_delay_ms=") !=
               std::string::npos;
    });
    ASSERT_NE(logged, lines.end());
    EXPECT_NE(logged->find(" budget_ms=120"), std::string::npos);
    EXPECT_EQ(AppLog::sanitizeJournalLine(*logged), *logged);
}

TEST_F(ScheduledReadTest, ReadsInFlightHoldTheDrainAndTheUtilityLaneRunsOneAtATime) {
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> running{0}, maxRunning{0};
    const auto blockingRead = [&](Connection&) {
        const int now = ++running;
        int seen = maxRunning.load();
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        released.wait();
        --running;
        return 1;
    };
    std::vector<std::future<int>> reads;
    for (int i = 0; i < 3; ++i) {
        reads.push_back(std::async(std::launch::async, [&] {
            return manager_->scheduledRead("test.read", blockingRead, DatabaseQueryIntent::background);
        }));
    }
    while (manager_->activeAsyncOperationCount() < 3) std::this_thread::yield();
    auto drain = std::async(std::launch::async, [&] { manager_->waitForAsyncOperationsToDrain(); });
    EXPECT_EQ(drain.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    for (auto& read : reads) EXPECT_EQ(read.get(), 1);
    drain.get();
    EXPECT_EQ(maxRunning.load(), 1);
    EXPECT_EQ(manager_->activeAsyncOperationCount(), 0);
}

TEST_F(ScheduledReadTest, OnTheUtilityLaneBackgroundReadsOvertakeBatchReadsAndBothOvertakeTheFills) {
    std::promise<void> release;
    auto released = release.get_future().share();
    std::mutex mutex;
    std::vector<std::string> order;
    const auto record = [&](std::string name) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(name));
    };
    std::stop_source never;
    // A batch read holds the lane; a fill's reads, batch reads and background
    // reads queue behind it, in that order.
    std::promise<void> started;
    auto holding = manager_->startScheduledRead(
        "holding",
        [&](Connection&) {
            started.set_value();
            released.wait();
            return 0;
        },
        never.get_token(), DatabaseQueryIntent::batch);
    started.get_future().wait();
    struct Queued {
        const char* name;
        DatabaseQueryIntent intent;
        bool fill;
    };
    std::vector<std::future<int>> queued;
    for (const auto& [name, intent, fill] : {Queued{"fill_background", DatabaseQueryIntent::background, true},
                                             Queued{"fill_batch", DatabaseQueryIntent::batch, true},
                                             Queued{"batch_1", DatabaseQueryIntent::batch, false},
                                             Queued{"batch_2", DatabaseQueryIntent::batch, false},
                                             Queued{"background_1", DatabaseQueryIntent::background, false},
                                             Queued{"background_2", DatabaseQueryIntent::background, false}}) {
        std::optional<ScopedHistoryFillReads> fillReads;
        if (fill) fillReads.emplace();
        queued.push_back(manager_->startScheduledRead(
            "queued", [&, name = std::string(name)](Connection&) { record(name); return 0; }, never.get_token(),
            intent));
    }
    EXPECT_FALSE(readsForHistoryFill());
    release.set_value();
    holding.get();
    for (auto& read : queued) read.get();
    EXPECT_EQ(order, (std::vector<std::string>{"background_1", "background_2", "batch_1", "batch_2",
                                               "fill_background", "fill_batch"}));
}

TEST_F(ScheduledReadTest, ForegroundReadsRunSideBySide) {
    std::barrier both(2);
    auto first = std::async(std::launch::async, [&] {
        return manager_->scheduledRead(
            "test.read",
            [&](Connection&) {
                both.arrive_and_wait();
                return 1;
            },
            DatabaseQueryIntent::foreground);
    });
    const int second = manager_->scheduledRead(
        "test.read",
        [&](Connection&) {
            both.arrive_and_wait();
            return 2;
        },
        DatabaseQueryIntent::foreground);
    EXPECT_EQ(first.get() + second, 3);
}

TEST_F(ScheduledReadTest, BurstPeakSummariesDropAFailingPeriodOnly) {
    ManagerFixture fixture;
    auto dependencies = fixture.dependencies();
    std::vector<std::pair<std::string, std::string>> asked;
    dependencies.fetchBurstPeakSummary =
        [&](Connection&, const std::string& start, const std::string& end,
            const std::optional<std::string>& source) -> std::optional<peak_wpm_queries::BurstPeakSummary> {
        asked.emplace_back(start, end);
        EXPECT_EQ(source, std::optional<std::string>("us"));
        if (start == "today") throw DatabaseError(1, "no such table: typing_bursts");
        return peak_wpm_queries::BurstPeakSummary{80.0, static_cast<std::int64_t>(asked.size())};
    };
    auto manager = DatabaseManager::create(dependencies);
    manager->openDatabase(true);
    peak_wpm_queries::BurstPeakRequest request{"today", "todayEnd", "yesterday", "yesterdayEnd", "week", "month",
                                               "all",   "us",       true,        false,          true,   false};
    const auto summaries = peak_wpm_queries::fetchBurstPeakSummaries(*manager, "test.read", request);
    EXPECT_FALSE(summaries.today);
    ASSERT_TRUE(summaries.yesterday);
    EXPECT_FALSE(summaries.week);
    ASSERT_TRUE(summaries.month);
    EXPECT_FALSE(summaries.allTime);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
                         {"today", "todayEnd"}, {"yesterday", "yesterdayEnd"}, {"month", "todayEnd"}}));
    manager->shutdown();
    EXPECT_THROW(peak_wpm_queries::fetchBurstPeakSummaries(*manager, "test.read", request), DatabaseError);
}

}  // namespace

namespace {

TEST_F(ScheduledReadTest, StartedReadsRunOnTheUtilityLaneOrEndCancelledUntouched) {
    insertWord(*manager_, "alpha");
    const auto before = sampleCount("db_read.total_ms", "background", "utility");
    auto counted = manager_->startScheduledRead(
        "test.read", [](Connection& db) { return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events"); }, {});
    EXPECT_EQ(counted.get(), 1);
    EXPECT_EQ(sampleCount("db_read.total_ms", "background", "utility"), before + 1);

    std::stop_source stop;
    stop.request_stop();
    bool ran = false;
    auto cancelled = manager_->startScheduledRead(
        "test.read", [&](Connection&) { return ran = true; }, stop.get_token());
    EXPECT_THROW(cancelled.get(), CancellationError);
    EXPECT_FALSE(ran);

    manager_->shutdown();
    auto refused = manager_->startScheduledRead("test.read", [&](Connection&) { return ran = true; }, {});
    EXPECT_THROW(refused.get(), DatabaseError);
    EXPECT_FALSE(ran);
}

}  // namespace

// The history jobs wait between their batches while a foreground read is
// queued or running, and go on once it has ended; a background read does not
// hold them.
TEST_F(ScheduledReadTest, HistoryJobsWaitWhileAForegroundReadIsPending) {
    for (const auto intent : {DatabaseQueryIntent::foreground, DatabaseQueryIntent::background}) {
        std::promise<void> release;
        std::promise<void> started;
        auto read = manager_->startScheduledRead(
            "test.held_read",
            [&, gate = release.get_future().share()](Connection&) {
                started.set_value();
                gate.wait();
                return 0;
            },
            std::stop_token(), intent);
        started.get_future().wait();
        std::atomic<bool> waited{false};
        std::thread job([&] {
            user_activity::waitUntilIdle();
            waited = true;
        });
        if (intent == DatabaseQueryIntent::background) {
            job.join();  // returns while the read is still held
        } else {
            std::this_thread::sleep_for(150ms);
            EXPECT_FALSE(waited.load());
        }
        release.set_value();
        read.get();
        if (job.joinable()) job.join();
        EXPECT_TRUE(waited.load()) << rawValue(intent);
        EXPECT_FALSE(user_activity::foregroundReadsPending());
    }
}
