#include <gtest/gtest.h>

#include "tests/support/InsightDatabaseSupport.hpp"
#include "coaching/CoachingDetectors.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/RecordMapping.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

// The detectors read today's drills by the real clock, which they read themselves.
std::int64_t todayMidnightUtcMs() {
    const std::int64_t now = currentTimeMs();
    return now - now % test::kInsightDay;
}

void storeSession(test::InsightDatabase& db, std::int64_t timestamp, double accuracy, double wpm) {
    db.write([&](Connection& c) {
        DrillSession session;
        session.timestamp = timestamp;
        session.drillType = "keyFocus";
        session.targets = "e";
        session.accuracyPct = accuracy;
        session.wpm = wpm;
        insertRecord(c, session);
    });
}

TEST(CoachingDetectorsTest, TradeOffAgainstThePreviousDrill) {
    test::InsightDatabase db;
    const UserTypingModel model;
    const FinishedDrill drill{93, 57};
    EXPECT_EQ(detectTradeOff(model, drill, db.manager.get()), std::nullopt);
    storeSession(db, 1000, 90, 60);
    // The previous drill is the newest row while the finished one is not stored yet...
    auto found = detectTradeOff(model, drill, db.manager.get());
    ASSERT_TRUE(found);
    const auto& facts = *found->facts.get<InsightFacts::TradeOff>();
    EXPECT_DOUBLE_EQ(facts.accuracyDelta, 3);
    EXPECT_DOUBLE_EQ(facts.speedDelta, -3);
    EXPECT_EQ(facts.direction, TradeOffFacts::Direction::accuracyUpSpeedDown);
    EXPECT_DOUBLE_EQ(found->signal, 0.3);
    EXPECT_EQ(found->confidence, 0.8);
    // ...and the one below it once the finished drill is stored.
    storeSession(db, 2000, 93, 57);
    EXPECT_TRUE(detectTradeOff(model, drill, db.manager.get()));

    const std::vector<std::tuple<double, double, std::optional<TradeOffFacts::Direction>>> deltas{
        {2.0, -5.0, std::nullopt},
        {5, 4, std::nullopt},
        {-3, 3, TradeOffFacts::Direction::speedUpAccuracyDown}};
    for (const auto& [accuracy, speed, direction] : deltas) {
        const auto out = detectTradeOff(model, FinishedDrill{93 + accuracy, 57 + speed}, db.manager.get());
        ASSERT_EQ(out.has_value(), direction.has_value()) << accuracy << " " << speed;
        if (out) {
            EXPECT_EQ(out->facts.get<InsightFacts::TradeOff>()->direction, *direction);
        }
    }
    db.manager->shutdown();
    EXPECT_EQ(detectTradeOff(model, drill, db.manager.get()), std::nullopt);
}

TEST(CoachingDetectorsTest, ZeroErrorCountsTheCleanRun) {
    test::InsightDatabase db;
    const UserTypingModel model;
    storeSession(db, 1000, 100, 50);
    storeSession(db, 2000, 97, 50);
    storeSession(db, 3000, 100, 50);
    storeSession(db, 4000, 100, 50);

    FinishedDrill clean{100, 50, DrillType::keyFocus, std::nullopt, 5};
    auto found = detectZeroError(model, clean, db.manager.get());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->facts.get<InsightFacts::ZeroError>()->wordsCompleted, 5);
    EXPECT_EQ(found->facts.get<InsightFacts::ZeroError>()->consecutiveCleanRuns, 2);

    const std::vector<FinishedDrill> silent{{100, 50, DrillType::keyFocus, std::nullopt, 4},
                                            {100, 50, DrillType::keyFocus, 3, 50},
                                            {99.99, 50, DrillType::keyFocus, 20, 20},
                                            {100, 50, DrillType::onboarding, 20, 20}};
    for (const auto& drill : silent) EXPECT_EQ(detectZeroError(model, drill, db.manager.get()), std::nullopt);

    db.manager->shutdown();
    found = detectZeroError(model, clean, db.manager.get());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->facts.get<InsightFacts::ZeroError>()->consecutiveCleanRuns, std::nullopt);
}

TEST(CoachingDetectorsTest, EnergyCurveComparesThisHourWithTheMonth) {
    test::InsightDatabase db;
    const UserTypingModel model;
    const std::int64_t midnight = todayMidnightUtcMs();
    for (int day = 1; day <= 5; ++day) {
        const std::int64_t dayStart = midnight - day * test::kInsightDay;
        if (day <= 3) storeSession(db, dayStart + 9 * test::kInsightHour, 95, 30);
        storeSession(db, dayStart + 14 * test::kInsightHour, 95, 50);
    }
    FinishedDrill drill{95, 30};
    drill.hourOfDay = 9;
    const auto found = detectEnergyCurve(model, drill, db.manager.get());
    ASSERT_TRUE(found);
    const auto& facts = *found->facts.get<InsightFacts::EnergyCurve>();
    EXPECT_EQ(facts.zoneLabel, "fatigue");
    EXPECT_EQ(facts.peakHour, 14);
    EXPECT_NEAR(facts.currentRatio, 30 / 42.5, 1e-12);
    EXPECT_NEAR(found->signal, 1 - 30 / 42.5, 1e-12);
    EXPECT_DOUBLE_EQ(found->confidence, 0.3);
    drill.hourOfDay = 14;
    const auto peak = detectEnergyCurve(model, drill, db.manager.get());
    ASSERT_TRUE(peak);
    EXPECT_EQ(peak->facts.get<InsightFacts::EnergyCurve>()->zoneLabel, "peak");
    EXPECT_DOUBLE_EQ(peak->confidence, 0.5);
    drill.hourOfDay = 3;
    EXPECT_EQ(detectEnergyCurve(model, drill, db.manager.get()), std::nullopt);
}

TEST(CoachingDetectorsTest, FatigueComparesWithTodaysBestDrill) {
    const std::vector<std::tuple<double, double, std::optional<std::int64_t>>> drops{
        {100, 85, 15}, {100, 80, 19}, {100, 86, std::nullopt}, {100, 120, std::nullopt}};
    for (const auto& [best, drill, dropPct] : drops) {
        test::InsightDatabase db;
        storeSession(db, todayMidnightUtcMs() + test::kInsightHour, 95, best);
        storeSession(db, todayMidnightUtcMs() + 2 * test::kInsightHour, 95, 60);
        const auto found = detectFatigue(UserTypingModel{}, FinishedDrill{95, drill}, db.manager.get());
        ASSERT_EQ(found.has_value(), dropPct.has_value()) << drill;
        if (found) {
            EXPECT_EQ(found->facts.get<InsightFacts::Fatigue>()->dropPct, *dropPct);
        }
    }

    test::InsightDatabase db;
    const std::int64_t midnight = todayMidnightUtcMs();
    EXPECT_EQ(detectFatigue(UserTypingModel{}, FinishedDrill{95, 10}, db.manager.get()), std::nullopt);
    storeSession(db, midnight + 9 * test::kInsightHour, 95, 70);
    EXPECT_EQ(detectFatigue(UserTypingModel{}, FinishedDrill{95, 10}, db.manager.get()), std::nullopt);
    storeSession(db, midnight + 10 * test::kInsightHour, 95, 90);
    storeSession(db, midnight + 11 * test::kInsightHour, 95, 90);
    storeSession(db, midnight - 2 * test::kInsightHour, 95, 200);  // yesterday
    const auto found = detectFatigue(UserTypingModel{}, FinishedDrill{95, 63}, db.manager.get());
    ASSERT_TRUE(found);
    const auto& facts = *found->facts.get<InsightFacts::Fatigue>();
    EXPECT_EQ(facts.dropPct, 30);
    EXPECT_EQ(facts.peakHour, 11);
    EXPECT_EQ(facts.lowHour, 9);
    EXPECT_EQ(facts.peakRound, 2);
    EXPECT_EQ(facts.totalRounds, 3);
    EXPECT_DOUBLE_EQ(found->confidence, 1.0);
}

TEST(CoachingDetectorsTest, PersonalBestProximity) {
    struct Row {
        std::vector<std::pair<std::string, double>> bests;
        FinishedDrill drill;
        std::optional<std::string> metric;
        double distance = 0;
        double signal = 0;
        bool newRecord = false;
    };
    const std::vector<Row> rows{
        {{}, {97, 78}, std::nullopt},
        {{{"wpm", 80}}, {97, 78}, "wpm", 0.025, 0.975},
        {{{"wpm", 80}, {"accuracy", 98}}, {97, 75}, "accuracy", 1.0 / 98, 1 - 1.0 / 98},
        {{{"wpm", 80}}, {97, 80}, "wpm", 0, 1.0},
        {{{"wpm", 80}, {"accuracy", 98}}, {97, 82}, "wpm", 0, 1.0, true},
        {{{"accuracy", 98}}, {99, 82}, std::nullopt},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        test::InsightDatabase db;
        db.write([&](Connection& c) {
            for (const auto& [metric, value] : rows[i].bests) {
                PersonalBest best{metric, value, std::nullopt};
                insertRecord(c, best);
            }
        });
        const auto found = detectPBProximity(UserTypingModel{}, rows[i].drill, db.manager.get());
        ASSERT_EQ(found.has_value(), rows[i].metric.has_value()) << "row " << i;
        if (!found) continue;
        const auto& facts = *found->facts.get<InsightFacts::PBProximity>();
        EXPECT_EQ(facts.metric, *rows[i].metric) << "row " << i;
        EXPECT_NEAR(facts.distancePct, rows[i].distance, 1e-12) << "row " << i;
        EXPECT_NEAR(found->signal, rows[i].signal, 1e-12) << "row " << i;
        EXPECT_EQ(facts.previousPBValue.has_value(), rows[i].newRecord) << "row " << i;
        EXPECT_EQ(found->confidence, rows[i].newRecord ? 1.0 : 0.9) << "row " << i;
    }
}

}  // namespace
}  // namespace tarnwick
