#include <gtest/gtest.h>

#include <thread>

#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/LogRingMark.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// The tab stores' kind of fetch: a change watermark of the tables they show.
ObservationSpec<std::int64_t> wordWatermark(double throttle = 0.0) {
    return ObservationSpec<std::int64_t>::make("test.words", throttle, [](Connection& db) {
        return *db.fetchOne<std::int64_t>("SELECT COALESCE(MAX(rowid), 0) FROM word_events");
    });
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Lines of `event` logged since `mark`.
int countLines(const test::LogRingMark& mark, const std::string& event) {
    int count = 0;
    for (const auto& line : mark.linesSince()) {
        if (line.find("event=" + event) != std::string::npos) ++count;
    }
    return count;
}

class DatabaseObservationTest : public ::testing::Test, public ManagerFixture {
protected:
    void TearDown() override {
        if (manager_) manager_->shutdown();
    }
    std::shared_ptr<DatabaseManager> manager_;
    Inbox<std::int64_t> values_;
};

TEST_F(DatabaseObservationTest, StartedBeforeTheOpenItDeliversOnceTheDatabaseRuns) {
    manager_ = makeManager();
    auto handle =
        manager_->startObservation<std::int64_t>(wordWatermark(), [this](std::int64_t v) { values_.push(v); });
    EXPECT_EQ(manager_->observationCount(), 1u);
    EXPECT_FALSE(handle.isFinished());
    manager_->openDatabase(true);
    ASSERT_TRUE(values_.waitForCount(1));
    EXPECT_EQ(values_.values()[0], 0);
}

TEST_F(DatabaseObservationTest, ReRunsAfterCommitsToItsTablesOnly) {
    manager_ = openManager();
    auto handle =
        manager_->startObservation<std::int64_t>(wordWatermark(), [this](std::int64_t v) { values_.push(v); });
    ASSERT_TRUE(values_.waitForCount(1));
    manager_->requireWriter()->write([](Connection& db) { db.execute("INSERT INTO daily_stats (day) VALUES ('d1')"); });
    insertWord(*manager_, "one");
    ASSERT_TRUE(values_.waitForCount(2));
    manager_->requireWriter()->write([](Connection& db) { db.execute("INSERT INTO daily_stats (day) VALUES ('d2')"); });
    insertWord(*manager_, "two");
    ASSERT_TRUE(values_.waitForCount(3));
    EXPECT_EQ(values_.values(), (std::vector<std::int64_t>{0, 1, 2}));
    handle.cancel();
    handle.wait();
    EXPECT_EQ(manager_->observationCount(), 0u);
}

TEST_F(DatabaseObservationTest, ABurstOfCommitsEndsWithItsLastChangeDelivered) {
    manager_ = openManager();
    auto handle =
        manager_->startObservation<std::int64_t>(wordWatermark(0.25), [this](std::int64_t v) { values_.push(v); });
    ASSERT_TRUE(values_.waitForCount(1));
    for (int i = 1; i <= 30; ++i) insertWord(*manager_, "w" + std::to_string(i));
    ASSERT_TRUE(values_.waitUntil([](const auto& values) { return values.back() == 30; }));
    EXPECT_LT(values_.size(), 30u);
}

TEST_F(DatabaseObservationTest, StartDuringShutdownIsInertAndShutdownEndsEveryObservation) {
    manager_ = openManager();
    auto first = manager_->startObservation<std::int64_t>(wordWatermark(), [this](std::int64_t v) { values_.push(v); });
    auto second = manager_->startObservation<std::int64_t>(wordWatermark(), [](std::int64_t) {});
    ASSERT_TRUE(values_.waitForCount(1));

    std::optional<DatabaseManager::CountedPool> holding(manager_->beginAsyncOperation());
    std::thread shutdown([&] { manager_->shutdown(); });
    ASSERT_TRUE(waitUntil([&] { return manager_->lifecycleState() == DatabaseManager::LifecycleState::shuttingDown; }));
    auto late = manager_->startObservation<std::int64_t>(wordWatermark(), [](std::int64_t) {});
    EXPECT_TRUE(late.isFinished());
    holding.reset();
    shutdown.join();
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(manager_->observationCount(), 0u);
}

TEST_F(DatabaseObservationTest, FetchErrorsBackOffAndEscalateFromInfoToError) {
    manager_ = openManager();
    const test::LogRingMark mark;
    std::atomic<int> attempts{0};
    auto spec = ObservationSpec<int>::make("test.failing", 0.0, [&](Connection& db) {
        ++attempts;
        return *db.fetchOne<int>("SELECT COUNT(*) FROM missing_table");
    });
    const auto start = std::chrono::steady_clock::now();
    auto handle = manager_->startObservation<int>(spec, [](int) {});
    ASSERT_TRUE(waitUntil([&] { return attempts.load() >= 4; }));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 250ms + 500ms + 1000ms);  // three back-offs before the fourth attempt
    handle.cancel();
    handle.wait();  // a cancelled back-off ends at once
    EXPECT_GE(countLines(mark, "models.database_observation.db_observer_retry_id_consecutive_errors_backoff_ms"), 2);
    EXPECT_GE(countLines(mark, "models.database_observation.db_observer_id_consecutive_errors_backoff_ms"), 1);
}

TEST_F(DatabaseObservationTest, ObserversResumeOnTheNewPoolAfterAnImport) {
    manager_ = openManager();
    insertWord(*manager_, "before");
    const auto image = manager_->exportPlaintextDatabaseBytes();
    insertWord(*manager_, "after");
    auto handle =
        manager_->startObservation<std::int64_t>(wordWatermark(), [this](std::int64_t v) { values_.push(v); });
    ASSERT_TRUE(values_.waitUntil([](const auto& values) { return !values.empty() && values.back() == 2; }));
    manager_->importDatabaseBytes(image);
    ASSERT_TRUE(values_.waitUntil([](const auto& values) { return values.back() == 1; }));
    insertWord(*manager_, "again");
    ASSERT_TRUE(values_.waitUntil([](const auto& values) { return values.back() == 2; }));
}

}  // namespace
