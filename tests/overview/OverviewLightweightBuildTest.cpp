#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "overview/OverviewLightweightBuild.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "shared/Formatters.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace overview_lightweight_build_test {

using Build = OverviewLightweightBuild;
using Range = OverviewTimeRange;

constexpr std::int64_t kNow = 1'742'040'000'000;  // 2025-03-15 12:00 UTC

std::string key(int daysAgo) { return OverviewProjectionEngine::addingDays("2025-03-15", -daysAgo); }

DailyStat row(int daysAgo, std::int64_t words, std::optional<double> wpm, std::int64_t keystrokes = 400) {
    DailyStat stat;
    stat.date = key(daysAgo);
    stat.totalWords = words;
    stat.correctWords = words;
    stat.misspelledWords = 0;
    stat.avgWpm = wpm;
    stat.totalKeystrokes = keystrokes;
    stat.correctionKeystrokes = 20;
    stat.backspaceCount = 20;
    return stat;
}

TEST(OverviewLightweightBuild, WeightedWpmAndPeaksSkipRowsWithoutAFiniteSpeed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<DailyStat> rows = {row(3, 100, 60), row(2, 300, 90), row(1, 0, 200), row(0, 50, nan),
                                         row(4, 40, std::nullopt)};
    ASSERT_TRUE(Build::weightedAverageWpm(rows));
    EXPECT_DOUBLE_EQ(*Build::weightedAverageWpm(rows), 82.5);  // the 0-word row adds nothing
    const auto peak = Build::peakFromStats(rows);
    ASSERT_TRUE(peak);
    EXPECT_DOUBLE_EQ(peak->maxWpm, 200);  // a speed without words still counts as the best day
    EXPECT_EQ(peak->count, 3);
    EXPECT_FALSE(Build::weightedAverageWpm({row(0, 10, nan)}));
    EXPECT_FALSE(Build::peakFromStats({row(0, 10, std::nullopt)}));
}

TEST(OverviewLightweightBuild, TodaysFlowFallsBackToTheWeeksOnlyOnTheShownMap) {
    struct Case {
        std::int64_t todayBursts, weekBursts;
        std::optional<double> flowToday, ownToday, week;
    };
    const std::vector<Case> cases = {
        {4, 9, 80, std::nullopt, 80},                     // too few today: the week's stands in
        {4, 3, std::nullopt, std::nullopt, std::nullopt},  // too few in both
        {5, 9, 70, 70, 80},
    };
    for (const auto& c : cases) {
        const auto [flow, own] = Build::flowMaps(70, c.todayBursts, 80, c.weekBursts);
        EXPECT_EQ(flow.at(Range::today), c.flowToday) << c.todayBursts << "/" << c.weekBursts;
        EXPECT_EQ(own.at(Range::today), c.ownToday) << c.todayBursts << "/" << c.weekBursts;
        EXPECT_EQ(flow.at(Range::week), c.week);
        EXPECT_EQ(own.at(Range::week), c.week);
        EXPECT_FALSE(flow.contains(Range::month) || flow.contains(Range::allTime));
    }
}

TEST(OverviewLightweightBuild, DailyAveragesNeedSevenCompleteDaysBeforeToday) {
    test::pinLocalTimeZoneToUtc();
    std::vector<DailyStat> rows;
    for (int daysAgo = 1; daysAgo <= 6; ++daysAgo) rows.push_back(row(daysAgo, 100, 50));
    rows.push_back(row(0, 10'000, 200));  // today: never part of the averages
    auto context = Build::buildSharedContext(rows, kNow);
    EXPECT_EQ(context.wpmDailyAvgStr, "--");
    EXPECT_EQ(context.wordsDailyAvgStr, "--");
    EXPECT_EQ(context.wpmBestStr, "200");
    EXPECT_EQ(context.wordsBestStr, formatCompactCount(10'000));

    rows.push_back(row(30, 100, 120));  // the 30th day before today is the window's first
    rows.push_back(row(31, 100, 999));  // outside
    context = Build::buildSharedContext(rows, kNow);
    EXPECT_EQ(context.wpmDailyAvgStr, "60");  // (6 × 50 + 120) / 7
    EXPECT_EQ(context.wordsDailyAvgStr, "100");
    EXPECT_EQ(context.accAvgStr, "95.0%");
    EXPECT_EQ(context.allBurstWpmByDate.at(key(0)), 200);
}

TEST(OverviewLightweightBuild, EmptyHistoryGivesThePlaceholderAndEveryBuildHasFourRanges) {
    test::pinLocalTimeZoneToUtc();
    EXPECT_EQ(Build::build({}, kNow, {}, {}), OverviewSnapshot::placeholder());

    const auto [flow, own] = Build::flowMaps(std::nullopt, 0, 75, 6);
    const auto snapshot = Build::build({row(40, 30, 40), row(1, 40, 60), row(0, 20, 50)}, kNow, flow, own);
    ASSERT_EQ(snapshot.byRange.size(), 4u);
    const auto& today = snapshot.byRange.at(Range::today);
    EXPECT_DOUBLE_EQ(today.wpm, 50);
    EXPECT_EQ(today.wpmAvg, "60");  // yesterday's
    EXPECT_EQ(today.flowWpm, 75);
    EXPECT_FALSE(today.wpmComparison);  // no previous flow in a lightweight build
    ASSERT_TRUE(today.peakWpmComparison);
    EXPECT_DOUBLE_EQ(today.peakWpmComparison->delta, -10);
    EXPECT_DOUBLE_EQ(today.wordAccuracy, 100);  // from the daily counts
    EXPECT_EQ(today.wordAccuracyAvg, "100.0%");
    EXPECT_FALSE(today.hasTimeLostData);
    EXPECT_EQ(today.appsCard, AppsCardModel::empty());
    const auto& all = snapshot.byRange.at(Range::allTime);
    EXPECT_EQ(all.words, 90);
    EXPECT_DOUBLE_EQ(all.peakWpm, 60);
    EXPECT_EQ(all.burstCount, 3);  // days with a speed
    EXPECT_EQ(all.wordAccuracyAvg, "100.0%");
    EXPECT_FALSE(all.flowWpm);
    EXPECT_EQ(snapshot.byRange.at(Range::month).words, 60);
}

}  // namespace overview_lightweight_build_test
}  // namespace tarnwick
