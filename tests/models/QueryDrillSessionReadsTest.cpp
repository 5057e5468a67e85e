#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/DrillSessionReadQueries.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kDrillDay = 86'400'000;
// Sunday 2025-01-05 00:00 UTC.
constexpr std::int64_t kSunday = 1'736'035'200'000;

DrillSession drillSession(std::int64_t timestamp, std::string type, std::optional<std::string> format,
                          std::string targets, std::int64_t durationMs, double accuracyPct) {
    DrillSession session;
    session.timestamp = timestamp;
    session.drillType = std::move(type);
    session.drillFormat = std::move(format);
    session.targets = std::move(targets);
    session.durationMs = durationMs;
    session.accuracyPct = accuracyPct;
    return session;
}

class QueryDrillSessionReadsTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    void store(DrillSession session) { insertRecord(database_.db(), session); }
    Connection& db() { return database_.db(); }

    test::RecordDatabase database_;
};

TEST_F(QueryDrillSessionReadsTest, NewestSessionsOfATypeAndOverall) {
    for (int i = 0; i < 20; ++i) {
        store(drillSession(1000 + i, i % 2 == 0 ? "fingerDrill" : "wordDrill", std::nullopt, "t", 10, 90));
    }
    const auto recent = drill_session_read_queries::fetchRecentDrillSessions(db(), "wordDrill", 3);
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0].timestamp, 1019);
    EXPECT_EQ(recent[2].timestamp, 1015);
    EXPECT_EQ(drill_session_read_queries::fetchRecentDrillSessions(db(), "other", 3).size(), 0u);

    const auto latest = drill_session_read_queries::fetchLatestDrillSessions(db());
    ASSERT_EQ(latest.size(), 16u);
    EXPECT_EQ(latest.front().timestamp, 1019);
    EXPECT_EQ(latest.back().timestamp, 1004);
}

TEST_F(QueryDrillSessionReadsTest, GauntletPersonalBestNeedsEightyPercentAndExactTargets) {
    EXPECT_EQ(drill_session_read_queries::fetchGauntletPersonalBest(db(), "asdf"), std::nullopt);
    store(drillSession(1, "wordDrill", "gauntlet", "asdf", 9000, 80.0));
    store(drillSession(2, "fingerDrill", "classic", "asdf", 8000, 95.0));  // finger drills are gauntlet runs
    store(drillSession(3, "wordDrill", "gauntlet", "asdf", 1000, 79.9));   // faster, too inaccurate
    store(drillSession(4, "wordDrill", "classic", "asdf", 500, 100.0));    // not a gauntlet run
    store(drillSession(5, "wordDrill", "gauntlet", "ASDF", 700, 100.0));   // other targets
    EXPECT_EQ(drill_session_read_queries::fetchGauntletPersonalBest(db(), "asdf"), 8000);
    EXPECT_EQ(drill_session_read_queries::fetchGauntletPersonalBest(db(), "jkl"), std::nullopt);
}

TEST_F(QueryDrillSessionReadsTest, GauntletLeftEarlySetsNoPersonalBest) {
    auto leftEarly = drillSession(1, "wordDrill", "gauntlet", "asdf", 2000, 100.0);
    leftEarly.completionReason = "manualExit";
    store(leftEarly);
    EXPECT_EQ(drill_session_read_queries::fetchGauntletPersonalBest(db(), "asdf"), std::nullopt);
    auto finished = drillSession(2, "wordDrill", "gauntlet", "asdf", 9000, 90.0);
    finished.completionReason = "textExhausted";
    store(finished);
    store(drillSession(3, "wordDrill", "gauntlet", "asdf", 8500, 90.0));  // stored before the reason was kept
    EXPECT_EQ(drill_session_read_queries::fetchGauntletPersonalBest(db(), "asdf"), 8500);
}

TEST_F(QueryDrillSessionReadsTest, GauntletCountAndDrillTimeSinceABound) {
    store(drillSession(kSunday - 1, "wordDrill", "gauntlet", "asdf", 100, 90));  // previous week
    store(drillSession(kSunday, "wordDrill", "gauntlet", "asdf", 200, 90));      // at the bound
    store(drillSession(kSunday + 5, "fingerDrill", std::nullopt, "asdf", 300, 50));
    store(drillSession(kSunday + 6, "wordDrill", "classic", "asdf", 400, 90));
    EXPECT_EQ(drill_session_read_queries::countGauntletSessionsSince(db(), "asdf", kSunday), 2);
    EXPECT_EQ(drill_session_read_queries::countGauntletSessionsSince(db(), "qwer", kSunday), 0);
    EXPECT_EQ(drill_session_read_queries::fetchDrillDurationSinceMs(db(), kSunday), 900);  // every type and format
    EXPECT_EQ(drill_session_read_queries::fetchDrillDurationSinceMs(db(), kSunday + kDrillDay), 0);
}

TEST_F(QueryDrillSessionReadsTest, WeekAndDayStartAtLocalMidnight) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::int64_t wednesdayNoon = kSunday + 3 * kDrillDay + kDrillDay / 2;
    EXPECT_EQ(drill_session_read_queries::startOfWeekMs(wednesdayNoon), kSunday);  // US weeks start on Sunday
    EXPECT_EQ(drill_session_read_queries::startOfWeekMs(kSunday), kSunday);
    EXPECT_EQ(drill_session_read_queries::startOfWeekMs(kSunday - 1), kSunday - 7 * kDrillDay);
    EXPECT_EQ(drill_session_read_queries::startOfDayMs(wednesdayNoon), kSunday + 3 * kDrillDay);
}

TEST(QueryDrillSessionsManagerTest, ActorReadsCountThisWeekAndToday) {
    test::pinLocalTimeZoneToUtc();
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    const std::int64_t now = currentTimeMs();  // "this week" and "today" are the real clock's
    manager->requireWriter()->write([&](Connection& db) {
        auto run = drillSession(now, "fingerDrill", std::nullopt, "asdf", 1500, 90);
        insertRecord(db, run);
        auto old = drillSession(now - 8 * kDrillDay, "wordDrill", "gauntlet", "asdf", 700, 90);
        insertRecord(db, old);
    });
    EXPECT_EQ(drill_session_read_queries::countGauntletSessionsThisWeek(*manager, "asdf"), 1);
    EXPECT_EQ(drill_session_read_queries::fetchTodayDrillDurationMs(*manager), 1500);
    manager->shutdown();
    EXPECT_THROW(drill_session_read_queries::fetchTodayDrillDurationMs(*manager), DatabaseError);
}

}  // namespace
}  // namespace tarnwick
