#include <gtest/gtest.h>

#include <thread>

#include "models/db/ValueObserver.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/DatabaseTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

class ValueObservationTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool_ = std::make_shared<DatabasePool>(dir_ / "test.sqlite", keyedConfiguration());
        pool_->write(
            [](Connection& db) { db.execute("CREATE TABLE watched (v INTEGER); CREATE TABLE unrelated (v INTEGER)"); });
    }

    std::shared_ptr<ValueObservation<std::int64_t>> observeCount(std::chrono::nanoseconds throttle = 0ns) {
        return ValueObservation<std::int64_t>::start(
            pool_, [](Connection& db) { return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM watched"); }, throttle,
            [this](std::int64_t value) { values_.push(value); },
            [this](std::exception_ptr error) { completions_.push(error); });
    }

    void insert(const char* table) {
        pool_->write([table](Connection& db) { db.execute(std::string("INSERT INTO ") + table + " VALUES (1)"); });
    }

    TempDir dir_;
    std::shared_ptr<DatabasePool> pool_;
    Inbox<std::int64_t> values_;
    Inbox<std::exception_ptr> completions_;
};

TEST_F(ValueObservationTest, RefetchesAfterCommitsToWhatItReadAndNotOthers) {
    auto observation = observeCount();
    ASSERT_TRUE(values_.waitForCount(1));
    EXPECT_EQ(values_.values().back(), 0);

    insert("unrelated");
    insert("watched");
    ASSERT_TRUE(values_.waitForCount(2));
    EXPECT_EQ(values_.values().back(), 1);

    // Quiet afterwards: the unrelated commit did not cause a fetch.
    insert("unrelated");
    insert("watched");
    ASSERT_TRUE(values_.waitForCount(3));
    EXPECT_EQ(values_.values(), (std::vector<std::int64_t>{0, 1, 2}));
    observation->cancelAndWait();
    insert("watched");
    std::this_thread::sleep_for(50ms);  // nothing may arrive; there is no condition to await
    EXPECT_EQ(values_.size(), 3u);
}

TEST_F(ValueObservationTest, ThrottledBurstDeliversItsLastChange) {
    auto observation = observeCount(200ms);
    ASSERT_TRUE(values_.waitForCount(1));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) insert("watched");
    const auto burst = std::chrono::steady_clock::now() - start;
    // The burst's last state arrives, even though it fell inside the interval.
    ASSERT_TRUE(values_.waitUntil([](const auto& values) { return values.back() == 20; }));
    // At most one value per interval of the burst, plus the first and the last.
    const auto intervals = static_cast<std::size_t>(burst / 200ms);
    EXPECT_LE(values_.size(), intervals + 3) << "the throttle should have thinned out the burst";
    observation->cancelAndWait();
}

TEST_F(ValueObservationTest, FetchErrorEndsTheObservationWithThatError) {
    auto observation = ValueObservation<int>::start(
        pool_, [](Connection& db) { return *db.fetchOne<int>("SELECT v FROM missing_table"); }, 0ns, [](int) {},
        [this](std::exception_ptr error) { completions_.push(error); });
    ASSERT_TRUE(completions_.waitForCount(1));
    ASSERT_TRUE(completions_.values()[0]);
    EXPECT_THROW(std::rethrow_exception(completions_.values()[0]), DatabaseError);
}

TEST_F(ValueObservationTest, ClosingThePoolFinishesObservationsNormally) {
    auto observation = observeCount();
    ASSERT_TRUE(values_.waitForCount(1));
    pool_->close();
    ASSERT_TRUE(completions_.waitForCount(1));
    EXPECT_FALSE(completions_.values()[0]);
}

}  // namespace
