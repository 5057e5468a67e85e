#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include "tests/support/FeatureQueryFixture.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "shared/Formatters.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "trends/TrendsStore.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// The calendar day before today: a day of 25 hours leaves 24 hours ago on today.
std::string yesterdayKey() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday -= 1;
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return formatDayKey(std::chrono::system_clock::from_time_t(std::mktime(&local)));
}

void addDailyStat(test::FeatureQueryManager& database, const std::string& day) {
    DailyStat row;
    row.date = day;
    row.inputSourceId = "us";
    row.totalKeystrokes = 100;
    row.correctionKeystrokes = 5;
    row.backspaceCount = 3;
    row.longestStreak = 12;
    database.write([&](Connection& c) { insertRecord(c, row); });
}

// The store on a real database: the "trends.refresh" observation turns new
// daily statistics into a refresh of every loaded range, and the value it
// reports at the start costs no reload.
TEST(TrendsStoreObservation, NewDailyStatisticsRefreshTheLoadedRanges) {
    test::FeatureQueryManager database;
    // The store's loads end their ranges at the real clock, which they read themselves.
    addDailyStat(database, formatDayKey(std::chrono::system_clock::now()));
    ManualMainThreadExecutor main;
    std::atomic<int> loads = 0;
    TrendsStore::Dependencies deps;
    deps.mainThread = &main;
    deps.database = [&database] { return database.manager.get(); };
    deps.currentLayoutID = [] { return std::string("us"); };
    deps.snapshotLoader = [&loads](DatabaseManager* db, TimeRange range, const std::string& layout,
                                   std::stop_token stop) {
        ++loads;  // the loads run on worker threads one refresh at a time
        return TrendsStore::loadSnapshot(db, range, layout, std::move(stop));
    };
    auto store = TrendsStore::create(std::move(deps));
    store->start();
    ASSERT_TRUE(main.drainUntil([&] { return store->snapshots().size() == 4 && !store->isRefreshing(); }, 10s));
    EXPECT_TRUE(store->currentSnapshot().hasData);
    EXPECT_EQ(store->currentSnapshot().streakData.at(0).val, 12);

    // Quiet tables: nothing more is loaded.
    main.drainUntil([] { return false; }, 2500ms);
    EXPECT_EQ(loads, 4);

    addDailyStat(database, yesterdayKey());
    ASSERT_TRUE(main.drainUntil([&] { return loads == 8 && !store->isRefreshing(); }, 10s));
    EXPECT_EQ(store->snapshots().at(TimeRange::sevenDays).streakData.size(), 2u);
    store->stop();
}

}  // namespace
}  // namespace tarnwick
