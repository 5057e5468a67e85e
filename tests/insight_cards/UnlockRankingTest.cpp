#include <gtest/gtest.h>

#include <cmath>

#include "insight_cards/UnlockRanking.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick {
namespace {

// A candidate whose base score is `base`: impact carries it all (0.35 × impact).
InsightUnlockCandidate rankingCandidate(std::string id, std::string group, double base,
                                        std::optional<std::int64_t> unlockedAtMs = std::nullopt,
                                        std::string targetKey = "") {
    InsightUnlockCandidate c;
    c.insightId = std::move(id);
    c.targetKey = std::move(targetKey);
    c.diversityGroup = std::move(group);
    c.priorityWeight = 0;
    c.confidence = c.novelty = c.recency = 0;
    c.impact = base / 0.35;
    c.unlockedAtMs = unlockedAtMs;
    return c;
}

std::vector<std::string> idsOf(const std::vector<RankedInsightUnlock>& ranked) {
    std::vector<std::string> ids;
    for (const auto& r : ranked) ids.push_back(r.candidate.insightId);
    return ids;
}

TEST(UnlockRanking, SecondAndLaterOfAGroupArePenalisedInBaseScoreOrder) {
    const auto before = test::telemetryCounter("insight_diversity.penalty_applied|group=speed");
    const auto ranked = rankInsightUnlockCandidates({rankingCandidate("c", "speed", 0.7), rankingCandidate("t", "trend", 0.6),
                                                     rankingCandidate("a", "speed", 0.9), rankingCandidate("b", "speed", 0.8)},
                                                    10);
    EXPECT_EQ(idsOf(ranked), (std::vector<std::string>{"a", "b", "t", "c"}));
    const double expected[] = {0.9, 0.704, 0.6, 0.532};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(ranked[i].finalScore, expected[i], 1e-9) << i;
    EXPECT_EQ(test::telemetryCounter("insight_diversity.penalty_applied|group=speed") - before, 2);
}

TEST(UnlockRanking, PenaltyGrowsToItsCap) {
    std::vector<InsightUnlockCandidate> same;
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) same.push_back(rankingCandidate(id, "g", 1.0));
    const auto ranked = rankInsightUnlockCandidates(same, 6);
    const double expected[] = {1.0, 0.88, 0.76, 0.64, 0.55, 0.55};
    ASSERT_EQ(ranked.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(ranked[i].finalScore, expected[i], 1e-9) << i;
}

TEST(UnlockRanking, TiesGoToTheLaterUnlockThenIdThenTarget) {
    const auto ranked = rankInsightUnlockCandidates({rankingCandidate("b", "1", 0.5), rankingCandidate("a", "2", 0.5, 0, "y"),
                                                     rankingCandidate("a", "3", 0.5, std::nullopt, "x"),
                                                     rankingCandidate("z", "4", 0.5, 100)},
                                                    4);
    ASSERT_EQ(ranked.size(), 4u);
    EXPECT_EQ(ranked[0].candidate.insightId, "z");
    EXPECT_EQ(ranked[1].candidate.targetKey, "x");
    EXPECT_EQ(ranked[2].candidate.targetKey, "y");
    EXPECT_EQ(ranked[3].candidate.insightId, "b");
}

TEST(UnlockRanking, BaseScoreTermsAndBounds) {
    InsightUnlockCandidate c;
    c.impact = c.confidence = c.novelty = c.recency = 0;
    const std::pair<double, double> weights[] = {{3.0, 0.15}, {1.5, 0.15}, {0.75, 0.075}, {-1, 0}, {std::nan(""), 0}};
    for (const auto& [weight, term] : weights) {
        c.priorityWeight = weight;
        EXPECT_NEAR(insightBaseScore(c), term, 1e-12) << weight;
    }
    auto negative = rankingCandidate("n", "g", -0.2);
    EXPECT_EQ(rankInsightUnlockCandidates({negative}, 1).front().finalScore, 0.0);
    EXPECT_TRUE(rankInsightUnlockCandidates({}, 3).empty());
}

TEST(UnlockRanking, LimitCutsTheListButEveryPenaltyIsCounted) {
    const auto before = test::telemetryCounter("insight_diversity.penalty_applied|group=limit");
    const std::vector<InsightUnlockCandidate> list{rankingCandidate("a", "limit", 0.9), rankingCandidate("b", "limit", 0.8)};
    EXPECT_TRUE(rankInsightUnlockCandidates(list, 0).empty());
    EXPECT_TRUE(rankInsightUnlockCandidates(list, -2).empty());
    EXPECT_EQ(rankInsightUnlockCandidates(list, 1).size(), 1u);
    EXPECT_EQ(test::telemetryCounter("insight_diversity.penalty_applied|group=limit") - before, 3);
}

}  // namespace
}  // namespace tarnwick
