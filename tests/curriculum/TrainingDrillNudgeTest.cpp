#include <gtest/gtest.h>

#include "curriculum/GraduationToastText.hpp"
#include "models/records/DrillRecords.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "training/TrainingSnapshotLoader.hpp"

namespace tarnwick {
namespace {

void drilled(test::InsightDatabase& database, std::int64_t timestamp, std::int64_t durationMs) {
    database.write([&](Connection& db) {
        DrillSession session;
        session.timestamp = timestamp;
        session.drillType = "keyFocus";
        session.targets = "e";
        session.durationMs = durationMs;
        insertRecord(db, session);
    });
}

TEST(TrainingDrillNudge, ComesOnceTodaysDrillsReachFifteenMinutesUnlessShownToday) {
    test::InsightDatabase database;
    const std::int64_t now = currentTimeMs();  // today's drills are the real clock's today
    drilled(database, now - 1000, 600'000);
    drilled(database, now - 2 * test::kInsightDay, 600'000);  // another day counts nothing
    TrainingStore::LoadContext context;
    context.layoutID = "us";
    context.todayKey = "2026-12-18";
    EXPECT_FALSE(evaluateDrillNudge(*database.manager, context));  // 10 minutes today

    drilled(database, now - 500, 299'999);
    EXPECT_FALSE(evaluateDrillNudge(*database.manager, context));  // one millisecond short
    drilled(database, now - 400, 1);
    EXPECT_TRUE(evaluateDrillNudge(*database.manager, context));

    context.lastDrillNudgeDate = "2026-12-17";
    EXPECT_TRUE(evaluateDrillNudge(*database.manager, context));
    context.lastDrillNudgeDate = "2026-12-18";
    EXPECT_FALSE(evaluateDrillNudge(*database.manager, context));

    // An unreadable database gives no nudge rather than a failed load.
    context.lastDrillNudgeDate.reset();
    database.manager->shutdown();
    EXPECT_FALSE(evaluateDrillNudge(*database.manager, context));
}

DrillAttribution improved(std::string pattern, double improvement) {
    DrillAttribution attribution;
    attribution.pattern = std::move(pattern);
    attribution.improvementPct = improvement;
    return attribution;
}

TEST(GraduationToastText, NamesOneTwoOrThreePatternsAndCountsFourOrMore) {
    const struct {
        std::vector<DrillAttribution> rows;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{improved("th", 0.254)}, "\"th\" graduated +25%"},
        {{improved("th", 0.125)}, "\"th\" graduated +13%"},
        {{improved("th", 0.0)}, "\"th\" graduated +0%"},
        {{improved("th", -0.05)}, "\"th\" graduated +-5%"},
        {{improved("a\"b", 0.5)}, "\"a\"b\" graduated +50%"},
        {{improved("th", 0.3), improved("er", 0.2)}, "\"th\", \"er\" graduated"},
        {{improved("th", 0.3), improved("er", 0.2), improved("in", 0.1)}, "\"th\", \"er\", \"in\" graduated"},
        {{improved("th", 0.3), improved("er", 0.2), improved("in", 0.1), improved("on", 0.05)},
         "4 patterns graduated (\"th\", \"er\", \"in\")"},
    };
    for (const auto& c : cases) EXPECT_EQ(graduationToastText(c.rows), c.text);
}

}  // namespace
}  // namespace tarnwick
