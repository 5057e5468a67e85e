#include <gtest/gtest.h>

#include <cmath>

#include "dashboard/ShareableCard.hpp"
#include "insights/InsightShareEvidence.hpp"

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

TEST(PickBestShareableCard, FeaturesTheFigureFurthestAboveItsTarget) {
    using C = ShareableCard;
    const double nan = std::nan("");
    struct Case {
        const char* name;
        OverviewData overview;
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
        EXPECT_EQ(pickBestShareableCard(c.overview, c.offered), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
