#include <gtest/gtest.h>

#include "insight_cards/InsightCandidate.hpp"

namespace tarnwick {
namespace {

TEST(InsightType, RawValuesNamesAndOrder) {
    EXPECT_EQ(kAllInsightTypes.size(), 16u);
    EXPECT_EQ(kAllInsightTypes.front(), InsightType::hesitation);
    EXPECT_EQ(kAllInsightTypes.back(), InsightType::pathologyImpact);
    for (std::size_t i = 0; i < kAllInsightTypes.size(); ++i) EXPECT_EQ(rawValue(kAllInsightTypes[i]), int(i));

    EXPECT_EQ(insightTypeFromRawValue(-1), std::nullopt);
    EXPECT_EQ(insightTypeFromRawValue(16), std::nullopt);
    EXPECT_EQ(insightTypeFromRawValue(15), InsightType::pathologyImpact);
    EXPECT_EQ(insightTypeName(*insightTypeFromRawValue(2)), "perBigramMasteryDelta");
    EXPECT_EQ(insightTypeName(*insightTypeFromRawValue(14)), "concentrationCap");
}

TEST(InsightType, JsonIsTheIntegerRawValueOnly) {
    EXPECT_EQ(nlohmann::json(InsightType::trajectory).dump(), "4");
    EXPECT_EQ(nlohmann::json::parse("13").get<InsightType>(), InsightType::adviceLoopClosure);
    for (const char* bad : {"16", "-1", "\"hesitation\"", "1.5", "null"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)nlohmann::json::parse(bad).get<InsightType>(), InsightDecodingError);
    }
}

TEST(InsightFacts, CaseFollowsTheInsightType) {
    EXPECT_EQ(InsightFacts(HesitationFacts{}).type(), InsightType::hesitation);
    EXPECT_EQ(InsightFacts::perKeyMasteryDelta({}).type(), InsightType::perKeyMasteryDelta);
    EXPECT_EQ(InsightFacts::perBigramMasteryDelta({}).type(), InsightType::perBigramMasteryDelta);
    EXPECT_EQ(InsightFacts(PathologyImpactFacts{}).type(), InsightType::pathologyImpact);
    const InsightFacts streak(StreakFacts{StreakFacts::StreakType::cleanRuns, 4, std::nullopt});
    ASSERT_NE(streak.get<InsightFacts::Streak>(), nullptr);
    EXPECT_EQ(streak.get<InsightFacts::Streak>()->count, 4);
    EXPECT_EQ(streak.get<InsightFacts::Hesitation>(), nullptr);
}

TEST(InsightFacts, NestedEnumerationsParseOnlyTheirCaseNames) {
    EXPECT_EQ(trajectoryDirection("plateau"), TrajectoryFacts::Direction::plateau);
    EXPECT_EQ(streakType("daysSincePB"), StreakFacts::StreakType::daysSincePB);
    EXPECT_EQ(tradeOffDirection("speedUpAccuracyDown"), TradeOffFacts::Direction::speedUpAccuracyDown);
    EXPECT_EQ(trajectoryReversalDirection("declineToImproving"),
              TrajectoryReversalFacts::Direction::declineToImproving);
    EXPECT_EQ(trajectoryDirection("Improving"), std::nullopt);
    EXPECT_EQ(streakType(""), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
