#include <gtest/gtest.h>

#include "models/DatabaseManager.hpp"
#include "models/queries/DrillCelebrationQueries.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kCelebrationNow = 1'736'467'200'000;
constexpr std::int64_t kCelebrationMinute = 60'000;

// A session and baseline for attributions to point at.
std::pair<std::int64_t, std::int64_t> celebrationParents(Connection& db) {
    DrillSession session;
    session.drillType = "fingerDrill";
    insertRecord(db, session);
    DrillBaseline baseline;
    baseline.drillSessionId = *session.id;
    insertRecord(db, baseline);
    return {*session.id, *baseline.id};
}

std::int64_t storeAttribution(Connection& db, double improvement, AttributionStatus status,
                              std::optional<std::int64_t> celebratedAt = std::nullopt) {
    const auto [sessionId, baselineId] = celebrationParents(db);
    DrillAttribution attribution;
    attribution.drillSessionId = sessionId;
    attribution.drillBaselineId = baselineId;
    attribution.pattern = "e";
    attribution.improvementPct = improvement;
    attribution.status = status;
    attribution.celebratedAt = celebratedAt;
    insertRecord(db, attribution);
    return *attribution.id;
}

std::vector<double> improvements(const std::vector<DrillAttribution>& attributions) {
    std::vector<double> values;
    for (const auto& a : attributions) values.push_back(a.improvementPct);
    return values;
}

class QueryDrillCelebrationsTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }
    test::RecordDatabase database_;
};

TEST_F(QueryDrillCelebrationsTest, PendingImprovementsWaitAnHourAfterACelebration) {
    EXPECT_TRUE(drill_celebration_queries::fetchPendingCelebrations(db(), kCelebrationNow).empty());
    for (const double pct : {0.05, 0.2, 0.1}) storeAttribution(db(), pct, AttributionStatus::improved);
    storeAttribution(db(), 0.9, AttributionStatus::noChange);
    storeAttribution(db(), 0.8, AttributionStatus::improved, kCelebrationNow - 61 * kCelebrationMinute);
    EXPECT_EQ(improvements(drill_celebration_queries::fetchPendingCelebrations(db(), kCelebrationNow)),
              (std::vector<double>{0.2, 0.1, 0.05}));

    struct Case {
        std::int64_t celebratedAt;
        bool quiet;
    };
    for (const auto& c : std::vector<Case>{{kCelebrationNow - 59 * kCelebrationMinute, true},
                                          {kCelebrationNow + 10 * kCelebrationMinute, true},  // clock set back
                                          {kCelebrationNow - 60 * kCelebrationMinute, false}}) {
        const auto id = storeAttribution(db(), 0.7, AttributionStatus::improved, c.celebratedAt);
        EXPECT_EQ(drill_celebration_queries::fetchPendingCelebrations(db(), kCelebrationNow).empty(), c.quiet)
            << c.celebratedAt;
        db().run("DELETE FROM drill_attributions WHERE id = ?", id);
    }
}

TEST_F(QueryDrillCelebrationsTest, AtMostTenLargestImprovements) {
    for (int i = 1; i <= 12; ++i) storeAttribution(db(), i / 100.0, AttributionStatus::improved);
    const auto pending = improvements(drill_celebration_queries::fetchPendingCelebrations(db(), kCelebrationNow));
    ASSERT_EQ(pending.size(), 10u);
    EXPECT_EQ(pending.front(), 0.12);
    EXPECT_EQ(pending.back(), 0.03);
}

TEST_F(QueryDrillCelebrationsTest, StampingSetsOneTimeOnTheListedRows) {
    const auto a = storeAttribution(db(), 0.1, AttributionStatus::improved);
    const auto b = storeAttribution(db(), 0.2, AttributionStatus::improved, 5);
    const auto c = storeAttribution(db(), 0.3, AttributionStatus::improved);
    drill_celebration_queries::updateCelebratedAt(db(), {b, a, 9999}, 777);
    const auto stamps =
        db().fetchColumn<std::optional<std::int64_t>>("SELECT celebrated_at FROM drill_attributions ORDER BY id");
    EXPECT_EQ(stamps, (std::vector<std::optional<std::int64_t>>{777, 777, std::nullopt}));
    (void)c;
}

TEST(QueryGraduatedPatternTest, StatusRawValues) {
    using Status = drill_celebration_queries::GraduatedPattern::Status;
    EXPECT_EQ(drill_celebration_queries::graduatedPatternStatus("due"), Status::due);
    EXPECT_EQ(drill_celebration_queries::graduatedPatternStatus("holding"), Status::holding);
    EXPECT_EQ(drill_celebration_queries::graduatedPatternStatus("Holding"), std::nullopt);
    EXPECT_EQ(drill_celebration_queries::rawValue(Status::holding), "holding");
}

TEST(QueryDrillCelebrationsManagerTest, MarkingCelebratedThroughTheWriter) {
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    const auto id = manager->requireWriter()->write(
        [](Connection& db) { return storeAttribution(db, 0.4, AttributionStatus::improved); });
    auto pending = manager->scheduledRead(
        "test.read", [](Connection& db) { return drill_celebration_queries::fetchPendingCelebrations(db); });
    ASSERT_EQ(pending.size(), 1u);
    drill_celebration_queries::markAttributionsCelebrated(*manager, {id});
    pending = manager->scheduledRead(
        "test.read", [](Connection& db) { return drill_celebration_queries::fetchPendingCelebrations(db); });
    EXPECT_TRUE(pending.empty());  // celebrated, and within the quiet hour
    manager->shutdown();
    EXPECT_NO_THROW(drill_celebration_queries::markAttributionsCelebrated(*manager, {}));
    EXPECT_THROW(drill_celebration_queries::markAttributionsCelebrated(*manager, {id}), DatabaseError);
}

}  // namespace
}  // namespace tarnwick
