#include <gtest/gtest.h>

#include "app/FocusSessionRepairs.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/FocusSession.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/Formatters.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace {

// The cleanup's SQL reads the real clock ('now'): sessions are placed against it.
std::int64_t minutesAgo(int minutes) {
    return query_conventions::millisecondsSince1970(std::chrono::system_clock::now() - std::chrono::minutes(minutes));
}

class FocusSessionRepairsTest : public ::testing::Test {
protected:
    FocusSessionRepairsTest() {
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
    }

    std::int64_t addSession(std::int64_t start, std::optional<std::int64_t> end) {
        return manager->requireWriter()->write([&](Connection& db) {
            FocusSession session;
            session.startTime = start;
            session.endTime = end;
            insertRecord(db, session);
            return *session.id;
        });
    }
    void addBurst(std::int64_t start, std::int64_t chars, double wpm) {
        manager->requireWriter()->write([&](Connection& db) {
            TypingBurst burst;
            burst.date = "2026-12-16";
            burst.startTs = start;
            burst.endTs = start + 1000;
            burst.charCount = chars;
            burst.wpm = wpm;
            insertRecord(db, burst);
        });
    }
    std::vector<FocusSession> sessions() {
        return manager->requireReader()->read(
            [](Connection& db) { return fetchRecords<FocusSession>(db, "SELECT * FROM focus_sessions ORDER BY id"); });
    }

    test::TempHome home;
    test::ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> manager;
};

TEST_F(FocusSessionRepairsTest, CleanupDeletesOnlySessionsLeftOpenForMoreThanTenMinutesOnce) {
    const auto fresh = addSession(minutesAgo(9), std::nullopt);
    addSession(minutesAgo(11), std::nullopt);
    const auto closed = addSession(minutesAgo(60), minutesAgo(50));
    EXPECT_EQ(FocusSessionRepairs::cleanupStaleFocusSessions(*manager), 1);
    const auto left = sessions();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, fresh);
    EXPECT_EQ(left[1].id, closed);

    addSession(minutesAgo(30), std::nullopt);
    EXPECT_EQ(FocusSessionRepairs::cleanupStaleFocusSessions(*manager), 0);  // the marker holds
    EXPECT_EQ(sessions().size(), 3u);
    EXPECT_EQ(manager->activeAsyncOperationCount(), 0);
}

TEST_F(FocusSessionRepairsTest, AverageSpeedIsCharacterWeightedOverBurstsStartingWithinTheSession) {
    const auto a = addSession(1'000, 10'000);
    const auto empty = addSession(20'000, 30'000);
    const auto open = addSession(40'000, std::nullopt);
    addBurst(1'000, 100, 60);   // at the start: counted
    addBurst(10'000, 300, 40);  // exactly at the end: counted
    addBurst(10'001, 500, 99);  // after: not
    addBurst(25'000, 0, 80);    // no characters: NULL
    addBurst(41'000, 50, 70);   // open session: untouched

    const auto result = FocusSessionRepairs::unifyFocusSessionAverageWPM(*manager);
    EXPECT_EQ(result.finalizedCount, 2);
    EXPECT_EQ(result.updatedCount, 2);
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, a);
    EXPECT_DOUBLE_EQ(rows[0].avgWpm.value_or(-1), (60.0 * 100 + 40.0 * 300) / 400.0);
    EXPECT_EQ(rows[1].id, empty);
    EXPECT_FALSE(rows[1].avgWpm.has_value());
    EXPECT_EQ(rows[2].id, open);
    EXPECT_FALSE(rows[2].avgWpm.has_value());

    EXPECT_EQ(FocusSessionRepairs::unifyFocusSessionAverageWPM(*manager), FocusSessionRepairs::AverageWPMResult{});
}

TEST_F(FocusSessionRepairsTest, RepairsFailWithTheUnavailableErrorOnceTheDatabaseIsClosed) {
    manager->shutdown();
    EXPECT_THROW(FocusSessionRepairs::cleanupStaleFocusSessions(*manager), DatabaseError);
    EXPECT_THROW(FocusSessionRepairs::unifyFocusSessionAverageWPM(*manager), DatabaseError);
    FocusSessionRepairs::runStaleFocusSessionCleanup(*manager);  // logged, not thrown
}

}  // namespace
}  // namespace tarnwick
