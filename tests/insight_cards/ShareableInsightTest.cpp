#include <gtest/gtest.h>

#include <cmath>

#include "insight_cards/InsightShareEvidence.hpp"
#include "overview/ShareableCard.hpp"

namespace tarnwick {
namespace {

TEST(InsightShareEvidence, TextsOfEachCase) {
    using E = InsightShareEvidence;
    struct Case {
        E evidence;
        const char* value;
        std::optional<std::string> delta;
        const char* label;
    };
    const Case cases[] = {
        {{E::PersonalBest{87.9, 80, 7.9}}, "87", "+7 vs previous best", "PERSONAL BEST"},
        {{E::PersonalBest{70, 80, -10.6}}, "70", "-10 vs previous best", "PERSONAL BEST"},
        {{E::PersonalBest{80, 80, 0}}, "80", "+0 vs previous best", "PERSONAL BEST"},
        {{E::SpeedDemon{97.25, 1.25, 0.8}}, "97.2", "+1.2 this week", "SPEED DEMON"},
        {{E::SpeedDemon{91.0, -2.0, 0.8}}, "91.0", "-2.0 this week", "SPEED DEMON"},
        {{E::Streak{12}}, "12", std::nullopt, "DAILY STREAK"},
        {{E::ImprovementStreak{"because", 23.7}}, "23", "on 'because'", "IMPROVEMENT STREAK"},
        {{E::Consistency{98.04, 0.5, 0.9}}, "98.0", "+0.5 this week", "CONSISTENCY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.evidence.valueText(), c.value);
        EXPECT_EQ(c.evidence.deltaText(), c.delta);
        EXPECT_EQ(shareCardCaption(c.evidence).label, c.label);
    }
}

TEST(InsightShareEvidence, FromStoredCardEvidence) {
    using E = InsightShareEvidence;
    struct Case {
        const char* id;
        const char* json;
        std::optional<std::string> value;  // none: no share evidence
        std::optional<std::string> delta;
    };
    const Case cases[] = {
        {"insight.personal_best.daily", R"({"bestDailyWpm":"80","gapWpm":"2","todayWpm":"82"})", "82",
         "+2 vs previous best"},
        {"insight.personal_best.daily", R"({"bestDailyWpm":"80","gapWpm":"-2","todayWpm":"78"})", "78",
         "-2 vs previous best"},
        {"insight.personal_best.daily", R"({"bestDailyWpm":"80","gapWpm":"0","todayWpm":"80"})", "80",
         "+0 vs previous best"},
        {"insight.personal_best.daily", R"({"bestDailyWpm":"80","gapWpm":"-0.5","todayWpm":"79.5"})", "79",
         "0 vs previous best"},
        {"insight.personal_best.daily", R"({"bestDailyWpm":"80","todayWpm":"82"})", std::nullopt, std::nullopt},
        {"insight.streak_daily", R"({"streakDays":"5"})", "5", std::nullopt},
        {"insight.streak_daily", R"({"streakDays":"+5"})", "5", std::nullopt},
        {"insight.streak_daily", R"({"streakDays":"five"})", std::nullopt, std::nullopt},
        {"insight.streak_daily", R"({"streakDays":"5.0"})", std::nullopt, std::nullopt},
        {"insight.streak_daily", R"({"streakDays":"99999999999999999999"})", std::nullopt, std::nullopt},
        {"insight.consistency.weekly", R"({"accuracyDelta":"1.2","consistencyScore":"88","weekAccuracy":"96.5"})",
         "96.5", "+1.2 this week"},
        // What the consistency card itself stores carries "%": no share.
        {"insight.consistency.weekly", R"({"accuracyDelta":"1.2","consistencyScore":"88","weekAccuracy":"96.5%"})",
         std::nullopt, std::nullopt},
        {"insight.speed_demon", R"({"accuracyDelta":"-1","consistencyScore":"70","weekAccuracy":"91"})", "91.0",
         "-1.0 this week"},
        {"insight.speed_demon", R"({"p90Wpm":"80","typingBursts":"40"})", std::nullopt, std::nullopt},
        {"insight.streak_improvement.x", R"({"improvementPct":"41.7","word":"teh"})", "41", "on 'teh'"},
        {"insight.flow_state", R"({"longestBurstSeconds":"60"})", std::nullopt, std::nullopt},
        {"insight.personal_best.daily", "not json", std::nullopt, std::nullopt},
        {"insight.personal_best.daily", R"(["82"])", std::nullopt, std::nullopt},
        {"insight.personal_best.daily", R"({"bestDailyWpm":80,"gapWpm":"2","todayWpm":"82"})", std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.json);
        const auto evidence = E::from(c.id, c.json);
        ASSERT_EQ(evidence.has_value(), c.value.has_value());
        if (!evidence) continue;
        EXPECT_EQ(evidence->valueText(), *c.value);
        EXPECT_EQ(evidence->deltaText(), c.delta);
    }
    EXPECT_TRUE(isShareableInsightId("insight.consistency.weekly"));
    EXPECT_FALSE(isShareableInsightId("insight.momentum.weekly"));
}

TEST(PickBestShareableCard, FeaturesTheFigureFurthestAboveItsTarget) {
    using C = ShareableCard;
    const double nan = std::nan("");
    // The four figures the pick reads.
    struct Figures {
        std::optional<double> flowWpm;
        double wordAccuracy = 0, peakWpm = 0, words = 0;
    };
    struct Case {
        const char* name;
        Figures figures;
        std::set<C> offered;
        C expected;
    };
    const Case cases[] = {
        {"empty set", {96, 99, 150, 9000}, {}, C::wpm},
        {"none qualifies: fallback order", {10, 50, 20, 10}, {C::accuracy, C::peakWPM}, C::accuracy},
        {"fallback skips unoffered", {10, 50, 20, 10}, {C::topApp, C::correctionRate}, C::correctionRate},
        {"never personality", {10, 50, 20, 10}, {C::personality, C::timeLost}, C::wpm},
        {"exactly at target", {std::nullopt, 95, 0, 0}, {C::accuracy, C::wpm}, C::accuracy},
        {"greater ratio wins", {96, 97.9, 0, 0}, {C::wpm, C::accuracy}, C::wpm},
        {"tie: earlier wins", {80, 0, 100, 0}, {C::wpm, C::peakWPM}, C::wpm},
        {"later strictly greater", {80, 0, 100, 10000}, {C::wpm, C::peakWPM, C::wordsTyped}, C::wordsTyped},
        {"unoffered never qualifies", {200, 0, 0, 0}, {C::peakWPM, C::accuracy}, C::accuracy},
        {"missing flow counts as 0", {std::nullopt, 0, 0, 0}, {C::wpm, C::peakWPM}, C::wpm},
        {"NaN never qualifies", {nan, nan, 101, nan}, {C::wpm, C::accuracy, C::peakWPM, C::wordsTyped}, C::peakWPM},
        {"all NaN: fallback", {nan, nan, nan, nan}, {C::wordsTyped, C::peakWPM}, C::wordsTyped},
    };
    for (const auto& c : cases) {
        OverviewData overview;
        overview.flowWpm = c.figures.flowWpm;
        overview.wordAccuracy = c.figures.wordAccuracy;
        overview.peakWpm = c.figures.peakWpm;
        overview.words = c.figures.words;
        EXPECT_EQ(pickBestShareableCard(overview, c.offered), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
