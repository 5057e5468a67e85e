#include <gtest/gtest.h>

#include "app/ApplicationQueries.hpp"
#include "capture/DrillAttributionCheck.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/MistypeEvidenceQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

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


// Mistype evidence from corrected words stored without positions: rows not
// classified yet (no error types) are classified on the fly, rows whose types
// were stored keep them.
TEST(ApplicationQueriesTest, MistypeEvidenceClassifiesUnclassifiedCorrectedWords) {
    test::TempHome home;
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    installApplicationQueries();

    // The evidence's window ends at the real clock, which the query reads itself.
    const std::int64_t now = currentTimeMs();
    struct Row {
        const char* first;
        const char* final;
        std::optional<std::string> types;
    };
    const std::vector<Row> rows = {
        {"xhe", "the", std::nullopt},             // never classified
        {"qhe", "the", std::string("{broken")},   // types that do not decode
        {"zhe", "the", std::string("[]")},        // classified: no error kind
    };
    manager->requireWriter()->write([&](Connection& db) {
        for (const auto& row : rows) {
            WordEvent event;
            event.timestamp = now - 60'000;
            event.firstAttempt = row.first;
            event.finalWord = row.final;
            event.wasCorrected = true;
            event.errorTypes = row.types;
            event.appBundleId = std::string("com.a");
            event.inputSourceId = std::string("X");
            word_event_insert_queries::insertWordEvent(event, db);
        }
    });
    using Target = mistype_evidence_queries::MistypeEvidenceTarget;
    const std::vector<Target> targets = {{"q", Target::Kind::key, "q"},
                                         {"x", Target::Kind::key, "x"},
                                         {"z", Target::Kind::key, "z"}};
    const auto pairs = mistype_evidence_queries::fetchMistypeEvidence(*manager, targets, "X");
    EXPECT_EQ(pairs.at("x"), (std::vector<mistype_evidence_queries::MistypePair>{{"xhe", "the"}}));
    EXPECT_EQ(pairs.at("q"), (std::vector<mistype_evidence_queries::MistypePair>{{"qhe", "the"}}));
    EXPECT_TRUE(pairs.at("z").empty());
    mistype_evidence_queries::setMistypePositionDeriver(nullptr);
    manager->shutdown();
}

}  // namespace
}  // namespace tarnwick
