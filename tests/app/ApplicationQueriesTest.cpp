#include <gtest/gtest.h>

#include "app/ApplicationQueries.hpp"
#include "capture/DrillAttributionCheck.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "tests/models/ManagerTestSupport.hpp"
#include "tests/models/MigrationTestSupport.hpp"
#include "tests/models/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

// The application's queries behind the drill attribution check, on a real
// database: a key drilled at 50 % accuracy and typed at 90 % since.
TEST(ApplicationQueriesTest, TheAttributionCheckMeasuresDrilledKeysThroughTheDatabase) {
    test::TempHome home;
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    installApplicationQueries();

    manager->requireWriter()->write([](Connection& db) {
        auto session = test::fullSample<DrillSession>(1);
        session.id = 7;
        insertRecord(db, session);
        DrillBaseline baseline{std::nullopt, 7, "e", PatternType::key, "us", 0.5, 10, 1000.0};
        insertRecord(db, baseline);
        KeyStat stat = test::fullSample<KeyStat>(2);
        stat.keyChar = "e";
        stat.keycode = 14;
        stat.inputSourceId = "us";
        stat.totalPresses = 100;
        stat.correctPresses = 90;
        stat.confidenceScore = 0.9;
        insertRecord(db, stat);
    });

    EXPECT_TRUE(runDrillAttributionCheck(*manager));
    const auto rows = manager->requireReader()->read(
        [](Connection& db) { return fetchAllRecords<DrillAttribution>(db); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pattern, "e");
    EXPECT_EQ(rows[0].occurrencesCounted, 90);
    EXPECT_GT(rows[0].improvementPct, 0.0);
    EXPECT_EQ(rows[0].status, AttributionStatus::improved);
    manager->shutdown();
}

}  // namespace
}  // namespace tarnwick
