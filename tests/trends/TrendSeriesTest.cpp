#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <unicode/timezone.h>

#include "tests/support/FeatureQueryFixture.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "shared/CancellationError.hpp"
#include "trends/TrendSeries.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

// 2025-03-31 12:00 in Berlin (UTC+2), the day after the clock change.
const system_clock::time_point kTrendNow = system_clock::time_point(milliseconds(1'743'415'200'000));

class TrendSeriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    }
    void TearDown() override { test::pinLocalTimeZoneToUtc(); }

    void addDay(const std::string& date, std::optional<std::int64_t> keystrokes,
                std::optional<std::int64_t> corrections, std::optional<std::int64_t> backspaces,
                std::optional<std::int64_t> streak, const std::string& source = "us") {
        DailyStat row;
        row.date = date;
        row.inputSourceId = source;
        row.totalKeystrokes = keystrokes;
        row.correctionKeystrokes = corrections;
        row.backspaceCount = backspaces;
        row.longestStreak = streak;
        database.write([&](Connection& c) { insertRecord(c, row); });
    }
    void addBursts(const std::string& date, const std::vector<double>& speeds, const std::string& source = "us") {
        database.write([&](Connection& c) {
            for (double wpm : speeds) {
                TypingBurst burst;
                burst.date = date;
                burst.startTs = burst.endTs = 1'743'000'000'000 + static_cast<std::int64_t>(wpm);
                burst.charCount = 60;
                burst.wpm = wpm;
                burst.inputSourceId = source;
                insertRecord(c, burst);
            }
        });
    }
    TrendRangeSnapshot load(TimeRange range, const std::string& layout = "us") {
        return loadTrendSnapshot(*database.manager, range, layout, kTrendNow);
    }

    test::FeatureQueryManager database;
};

std::vector<double> values(const std::vector<ChartPoint>& points) {
    std::vector<double> out;
    for (const auto& p : points) out.push_back(p.val);
    return out;
}

TEST_F(TrendSeriesTest, SevenDaysSpanEightLocalDayKeysAcrossTheClockChange) {
    addDay("2025-03-23", 100, 0, 0, 1);  // one day too early
    addDay("2025-03-24", 200, 10, 20, 7);
    addDay("2025-03-29", 0, 0, 0, 3);         // no keystrokes: only the streak
    addDay("2025-03-30", std::nullopt, 5, 5, std::nullopt);
    addDay("2025-03-31", 100, 150, 10, 4);    // more corrections than keystrokes
    addDay("2025-03-31", 100, 0, 0, 9, "de");
    addBursts("2025-03-24", {30, 40, 50, 60, 70});
    addBursts("2025-03-29", {80, 80, 80, 80});  // too few bursts for a speed point
    addBursts("2025-03-31", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});  // 0 is no speed

    const auto s = load(TimeRange::sevenDays);
    EXPECT_TRUE(s.hasData);
    EXPECT_GT(s.loadedAt, system_clock::time_point::min());
    EXPECT_EQ(values(s.accData), (std::vector<double>{95, 0, 0, 0}));
    EXPECT_EQ(values(s.correctionData), (std::vector<double>{10, 0, 0, 10}));
    EXPECT_EQ(values(s.streakData), (std::vector<double>{7, 3, 0, 4}));
    ASSERT_EQ(s.wpmData.size(), 2u);
    EXPECT_EQ(s.wpmData[0], (ChartPoint{0, "03-24", 60}));  // index truncate(0.9 × 4)
    EXPECT_EQ(s.wpmData[1], (ChartPoint{1, "03-31", 10}));  // of 11 speeds, index 9: the second largest
    EXPECT_EQ(s.accData[0], (ChartPoint{0, "03-24", 95}));
    EXPECT_EQ(s.streakData[3].id, 3);
    EXPECT_EQ(s.streakData[3].date, "03-31");
}

TEST_F(TrendSeriesTest, EmptyWithoutDailyRowsAndAllReadsTenYears) {
    addBursts("2025-03-30", {50, 50, 50, 50, 50});
    const auto empty = load(TimeRange::thirtyDays);
    EXPECT_FALSE(empty.hasData);
    EXPECT_EQ(empty.range, TimeRange::thirtyDays);
    EXPECT_EQ(empty.loadedAt, system_clock::time_point::min());
    EXPECT_TRUE(empty.accData.empty() && empty.wpmData.empty() && empty.streakData.empty());

    addDay("2015-04-02", 10, 0, 0, 1);  // 3651 days back
    addDay("2015-04-03", 10, 0, 0, 2);
    const auto all = load(TimeRange::all);
    EXPECT_EQ(values(all.streakData), (std::vector<double>{2}));
    EXPECT_EQ(all.streakData[0].date, "04-03");
    EXPECT_FALSE(load(TimeRange::ninetyDays).hasData);
}

TEST_F(TrendSeriesTest, AStoppedLoadGivesUpWithACancellation) {
    addDay("2025-03-31", 100, 0, 0, 4);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(loadTrendSnapshot(*database.manager, TimeRange::sevenDays, "us", kTrendNow, stop.get_token()),
                 CancellationError);
}

}  // namespace
}  // namespace tarnwick
