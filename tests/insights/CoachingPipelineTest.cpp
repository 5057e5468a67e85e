#include <gtest/gtest.h>

#include "InsightDatabaseSupport.hpp"
#include "insights/CoachingPipeline.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/RecordMapping.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

InsightCandidate hesitation(std::string key, std::int64_t delayMs, std::int64_t events) {
    InsightCandidate c;
    c.type = InsightType::hesitation;
    c.facts = HesitationFacts{key, delayMs, events, 5};
    c.signal = static_cast<double>(delayMs) / 1000.0;
    c.confidence = 0.8;
    c.novelty = 1;
    c.actionability = 0.7;
    c.attributionTarget = AttributionTarget{key, MasteryTarget::EntityType::key};
    return c;
}

InsightCandidate fatigue(std::int64_t dropPct) {
    InsightCandidate c;
    c.type = InsightType::fatigue;
    c.facts = FatigueFacts{dropPct, 9, 21};
    c.signal = static_cast<double>(dropPct);
    c.confidence = 0.8;
    c.novelty = 1;
    c.actionability = 0.3;
    return c;
}

CoachingPipeline::Input input(std::int64_t session) {
    CoachingPipeline::Input in;
    in.candidates = {hesitation("e", 320, 4), fatigue(15)};
    in.context.timestampMs = 1'700'000'000'000 + session;
    in.context.sessionNumber = session;
    in.context.drillType = DrillType::keyFocus;
    in.context.targets = {"e"};
    in.sessionId = session;
    in.accuracyPct = 92;
    in.previousAccuracyPct = 92;
    in.targetAccuracies = {{"e", 0.875}};
    return in;
}

std::vector<InsightObservation> stored(test::InsightDatabase& db) {
    return db.read([](Connection& reader) { return DatabaseManager::fetchRecentInsightObservations(reader, 50); });
}

TEST(CoachingPipelineTest, OneDrillGivesOneReportAndItsStoredRows) {
    test::InsightDatabase db;
    const auto outcome = CoachingPipeline::run(input(5), db.manager.get());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->report.primary.candidate.type, InsightType::hesitation);  // the drilled key ranks first
    EXPECT_EQ(outcome->report.drillTargetAccuracy, 0.875);
    EXPECT_DOUBLE_EQ(outcome->report.mood.value, 0.5);
    EXPECT_FALSE(outcome->rendered.headline.empty());
    EXPECT_FALSE(outcome->rendered.insight.empty());

    const auto rows = stored(db);
    const std::size_t expectedRows = outcome->report.secondary ? 2 : 1;
    ASSERT_EQ(rows.size(), expectedRows);
    const auto& primary = rows.back().primaryOrSecondary == "primary" ? rows.back() : rows.front();
    EXPECT_EQ(primary.renderedHeadline, outcome->rendered.headline);
    EXPECT_EQ(primary.renderedInsight, outcome->rendered.insight);
    EXPECT_EQ(primary.sessionId, 5);
    EXPECT_EQ(primary.attributionTarget, "e");
    EXPECT_EQ(nlohmann::json::parse(primary.rankerRationaleJson).size(), 2u);
    EXPECT_NE(primary.factsJson, "{}");

    // The same drill again: the unchanged repeat has lost its novelty, and its
    // headline differs from the one just stored.
    const auto again = CoachingPipeline::run(input(6), db.manager.get());
    ASSERT_TRUE(again);
    for (const auto& ranked : again->ranked) {
        const bool storedBefore = ranked.candidate.type == InsightType::hesitation || outcome->report.secondary;
        EXPECT_EQ(ranked.candidate.novelty, storedBefore ? 0.0 : 1.0) << caseName(ranked.candidate.type);
    }
    EXPECT_NE(again->rendered.headline, outcome->rendered.headline);
}

TEST(CoachingPipelineTest, ClosedDatabaseOnlyLosesHistory) {
    test::InsightDatabase db;
    db.manager->shutdown();
    std::optional<CoachingPipeline::Outcome> outcome;
    EXPECT_NO_THROW(outcome = CoachingPipeline::run(input(5), db.manager.get()));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->rendered.headline.empty());
    EXPECT_EQ(CoachingPipeline::run(CoachingPipeline::Input{}, nullptr), std::nullopt);
}

TEST(CoachingPipelineTest, ReportAssemblyRules) {
    EXPECT_EQ(drillAttributionTarget(DrillType::bigramFlow, {" T\xE2\x86\x92H "}),
              (AttributionTarget{"th", MasteryTarget::EntityType::bigram}));
    EXPECT_EQ(drillAttributionTarget(DrillType::trigramFlow, {"Then"}),
              (AttributionTarget{"the", MasteryTarget::EntityType::trigram}));
    EXPECT_EQ(drillAttributionTarget(DrillType::wordReplay, {"the"}), std::nullopt);
    EXPECT_EQ(drillAttributionTarget(DrillType::keyFocus, {" "}), std::nullopt);

    EXPECT_EQ(coachingSignalScale(std::vector<double>(19, 1.0)), 3.0);
    EXPECT_EQ(coachingSignalScale(std::vector<double>(20, 1.0)), 0.5);
    std::vector<double> spread(20, 0.0);
    for (std::size_t i = 0; i < 10; ++i) spread[i] = 40;
    EXPECT_EQ(coachingSignalScale(spread), 10.0);

    EXPECT_DOUBLE_EQ(coachingMood(95, std::nullopt).value, 0.5);
    EXPECT_GT(coachingMood(98, 90).value, 0.85);
    EXPECT_LT(coachingMood(80, 90).value, 0.2);

    RankedInsight first{hesitation("e", 320, 4), 1.0};
    EXPECT_TRUE(isEligibleSecondary(first, {fatigue(15), 0.9}));
    EXPECT_FALSE(isEligibleSecondary(first, {fatigue(15), 0.8}));
    EXPECT_FALSE(isEligibleSecondary(first, {hesitation("t", 320, 4), 1.0}));
    auto sameTarget = fatigue(15);
    sameTarget.attributionTarget = first.candidate.attributionTarget;
    EXPECT_FALSE(isEligibleSecondary(first, {sameTarget, 1.0}));
    EXPECT_THROW(assembleCoachingReport({}, {}, {}, {}), std::invalid_argument);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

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
        if (out) EXPECT_EQ(out->facts.get<InsightFacts::TradeOff>()->direction, *direction);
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
        if (found) EXPECT_EQ(found->facts.get<InsightFacts::Fatigue>()->dropPct, *dropPct);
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
