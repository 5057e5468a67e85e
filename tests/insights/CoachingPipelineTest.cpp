#include <gtest/gtest.h>

#include "InsightDatabaseSupport.hpp"
#include "insights/CoachingPipeline.hpp"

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
