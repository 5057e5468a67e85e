// The 30-day hero series over a real database: the window's edges, which
// bursts count, the layout filter of the accuracy series, and the loader's
// hand-back to the main thread.
#include <gtest/gtest.h>

#include "overview/HeroBonusData.hpp"
#include "shared/Formatters.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace hero_bonus_data_test {

using test::InsightDatabase;
using test::kInsightDay;

// 31 March 2026, noon UTC: the window starts on 1 March.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'774'958'400'000));

class HeroBonusDataTest : public ::testing::Test {
protected:
    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(kNow.time_since_epoch()).count();
    }
    std::string dayKey(int daysAgo) const {
        return formatDayKey(kNow - std::chrono::hours(24 * daysAgo));
    }
    void burst(int daysAgo, double wpm, const std::string& source = "us") {
        database_.burst(dayKey(daysAgo), nowMs() - daysAgo * kInsightDay, wpm, 60, source);
    }
    HeroBonusData read(ShareableCard card, const std::string& layout = "us") {
        return readHeroBonusSeries(*database_.manager, card, heroBonusStartDay(kNow), layout,
                                   DatabaseQueryIntent::background);
    }

    test::ScopedInsightZone zone_{"UTC"};
    InsightDatabase database_;
};

TEST_F(HeroBonusDataTest, WindowRunsFromThirtyCalendarDaysAgoToToday) {
    EXPECT_EQ(heroBonusStartDay(kNow), "2026-03-01");
    {
        test::ScopedInsightZone berlin("Europe/Berlin");  // across the clock change of 29 March
        EXPECT_EQ(heroBonusStartDay(kNow), "2026-03-01");
    }
}

TEST_F(HeroBonusDataTest, BurstSeriesKeepTheWindowAndSkipStoppedBursts) {
    burst(31, 90);  // the day before the window
    burst(30, 40);
    burst(30, 60, "de");  // every layout counts
    burst(30, 0);         // a WPM of 0 counts nowhere
    burst(2, 75);
    burst(0, 50);

    const auto wpm = read(ShareableCard::wpm);
    EXPECT_EQ(wpm.dailyWpm, (std::vector<HeroBonusPoint>{{"2026-03-01", 50}, {"2026-03-29", 75}, {"2026-03-31", 50}}));
    EXPECT_TRUE(wpm.dailyAccuracy.empty());
    EXPECT_TRUE(wpm.burstSpeeds.empty());

    const auto peak = read(ShareableCard::peakWPM);
    EXPECT_EQ(peak.burstSpeeds, (std::vector<double>{40, 50, 60, 75}));
    EXPECT_TRUE(peak.dailyWpm.empty());

    // Cards without a series read nothing.
    EXPECT_EQ(read(ShareableCard::topApp), HeroBonusData{});
    EXPECT_EQ(heroBonusSeries(ShareableCard::timeLost), HeroBonusSeries::none);
}

TEST_F(HeroBonusDataTest, AccuracySeriesIsTheCurrentLayoutsWordAccuracyPerDay) {
    const std::int64_t yesterday = nowMs() - kInsightDay;
    for (int i = 0; i < 4; ++i) database_.word({yesterday + i * 1000, "word", "editor", i == 0});
    database_.word({yesterday + 9000, "wort", "editor", true, false, 300, "de"});
    database_.word({nowMs() - 40 * kInsightDay, "word"});

    const auto us = read(ShareableCard::accuracy);
    ASSERT_EQ(us.dailyAccuracy.size(), 1u);
    EXPECT_EQ(us.dailyAccuracy[0].label, "2026-03-30");
    EXPECT_DOUBLE_EQ(us.dailyAccuracy[0].value, 75.0);
    EXPECT_TRUE(read(ShareableCard::accuracy, "fr").dailyAccuracy.empty());
}

TEST_F(HeroBonusDataTest, LoaderHandsTheSeriesBackOnTheMainThreadOnlyWhenTheReadWorked) {
    burst(1, 64);
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    std::shared_ptr<DatabaseManager> database = database_.manager;
    HeroBonusLoader::Dependencies deps;
    deps.database = [&] { return database.get(); };
    deps.now = [] { return kNow; };
    deps.mainThread = &main;
    deps.runInBackground = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
    HeroBonusLoader loader(std::move(deps));

    std::vector<std::pair<HeroBonusSeries, HeroBonusData>> applied;
    const auto apply = [&](HeroBonusSeries series, HeroBonusData data) { applied.emplace_back(series, data); };
    loader.load(ShareableCard::wpm, apply);
    loader.load(ShareableCard::wordsTyped, apply);  // no series: no read at all
    ASSERT_EQ(jobs.size(), 1u);
    jobs[0]();
    EXPECT_TRUE(applied.empty());  // not before the main thread runs
    main.drain();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].first, HeroBonusSeries::dailyWpm);
    EXPECT_EQ(applied[0].second.dailyWpm, (std::vector<HeroBonusPoint>{{"2026-03-30", 64}}));

    // A database that stopped: the load ends silently.
    jobs.clear();
    loader.load(ShareableCard::peakWPM, apply);
    database_.manager->shutdown();
    for (auto& job : jobs) job();
    main.drain();
    EXPECT_EQ(applied.size(), 1u);
}

}  // namespace hero_bonus_data_test
}  // namespace tarnwick
