#include <gtest/gtest.h>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WeightedWpmQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

constexpr std::int64_t kWpmJan1 = 1'735'689'600'000;  // 2025-01-01 00:00 UTC
constexpr std::int64_t kWpmHour = 3'600'000;

void addBurst(Connection& db, const std::string& date, std::int64_t startTs, double wpm, std::int64_t chars,
              const std::string& source) {
    TypingBurst burst;
    burst.date = date;
    burst.startTs = startTs;
    burst.endTs = startTs + 60'000;
    burst.wpm = wpm;
    burst.charCount = chars;
    burst.inputSourceId = source;
    insertRecord(db, burst);
}

// Day 1: X at 60 over 100 chars and 90 over 300 (82.5); day 2: X without
// characters, Y at 100; day 3: the empty source at 40.
void addWeightedWpmFixture(Connection& db) {
    addBurst(db, "2025-01-01", kWpmJan1 + 2 * kWpmHour, 90, 300, "X");
    addBurst(db, "2025-01-01", kWpmJan1 + kWpmHour, 60, 100, "X");
    addBurst(db, "2025-01-02", kWpmJan1 + 25 * kWpmHour, 50, 0, "X");
    addBurst(db, "2025-01-02", kWpmJan1 + 26 * kWpmHour, 100, 100, "Y");
    addBurst(db, "2025-01-03", kWpmJan1 + 49 * kWpmHour, 40, 100, "");
}

class WeightedWpmReadsTest : public ::testing::Test {
protected:
    void SetUp() override { addWeightedWpmFixture(database_.db()); }
    Connection& db() { return database_.db(); }
    test::RecordDatabase database_;
};

TEST_F(WeightedWpmReadsTest, RangeFiguresWeightByCharactersAndAreAbsentWithoutThem) {
    struct Case {
        const char* start;
        const char* end;
        std::optional<std::string> source;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"2025-01-01", "2025-01-01", "X", 82.5},
        {"2025-01-02", "2025-01-02", "X", std::nullopt},  // characters sum to 0
        {"2025-01-01", "2025-01-03", std::nullopt, 47000.0 / 600.0},
        {"2025-01-01", "2025-01-03", "", 40.0},           // exact match, no NULL widening
        {"2025-01-03", "2025-01-01", std::nullopt, std::nullopt},  // start after end
        {"2025-01-04", "2025-01-09", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + ".." + c.end + " " + c.source.value_or("<all>"));
        const auto wpm = weighted_wpm_queries::fetchWeightedWPM(db(), c.start, c.end, c.source);
        ASSERT_EQ(wpm.has_value(), c.expected.has_value());
        if (wpm) {
            EXPECT_DOUBLE_EQ(*wpm, *c.expected);
        }
    }
    EXPECT_DOUBLE_EQ(*weighted_wpm_queries::fetchAllTimeWeightedWPM(db(), std::string("X")), 82.5);
    EXPECT_DOUBLE_EQ(*weighted_wpm_queries::fetchAllTimeWeightedWPM(db(), std::nullopt), 47000.0 / 600.0);
    EXPECT_FALSE(weighted_wpm_queries::fetchAllTimeWeightedWPM(db(), std::string("Z")));
}

TEST_F(WeightedWpmReadsTest, PerDayFiguresSkipDaysWithoutCharacters) {
    using Days = std::map<std::string, double>;
    EXPECT_EQ(weighted_wpm_queries::fetchDailyWeightedWPM(db(), "2025-01-01", "2025-01-03", std::nullopt),
              (Days{{"2025-01-01", 82.5}, {"2025-01-02", 100.0}, {"2025-01-03", 40.0}}));
    EXPECT_EQ(weighted_wpm_queries::fetchDailyWeightedWPM(db(), "2025-01-01", "2025-01-03", std::string("X")),
              (Days{{"2025-01-01", 82.5}}));
    EXPECT_EQ(weighted_wpm_queries::fetchSourceDailyWeightedWPM(db(), "2025-01-02", "2025-01-03", "X"), Days{});
}

TEST_F(WeightedWpmReadsTest, BurstsOfARangeComeInStartOrder) {
    const auto bursts = weighted_wpm_queries::fetchTypingBursts(db(), "2025-01-01", "2025-01-02", std::string("X"));
    ASSERT_EQ(bursts.size(), 3u);
    EXPECT_EQ(bursts[0].wpm, 60);
    EXPECT_EQ(bursts[1].wpm, 90);
    EXPECT_EQ(bursts[2].charCount, 0);
    EXPECT_EQ(weighted_wpm_queries::fetchTypingBursts(db(), "2025-01-01", "2025-01-03", std::nullopt).size(), 5u);
}

TEST_F(WeightedWpmReadsTest, BestDayLooksAtEveryStoredDayOfTheSource) {
    addBurst(db(), "2024-06-01", kWpmJan1 - 200 * 24 * kWpmHour, 120, 10, "X");
    EXPECT_DOUBLE_EQ(*weighted_wpm_queries::fetchBestDailyWeightedWPM(db(), "X"), 120.0);
    EXPECT_DOUBLE_EQ(*weighted_wpm_queries::fetchBestDailyWeightedWPM(db(), "Y"), 100.0);
    EXPECT_FALSE(weighted_wpm_queries::fetchBestDailyWeightedWPM(db(), "Z"));
}

TEST_F(WeightedWpmReadsTest, AMissingCoveringIndexIsAnError) {
    db().execute("DROP INDEX idx_typing_bursts_insight_toprow_cover");
    EXPECT_THROW(weighted_wpm_queries::fetchBestDailyWeightedWPM(db(), "X"), DatabaseError);
}

class WeightedWpmManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::pinLocalTimeZoneToUtc();
        auto deps = fixture_.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        manager_ = DatabaseManager::create(deps);
        manager_->openDatabase(true);
        manager_->requireWriter()->write([](Connection& db) {
            addWeightedWpmFixture(db);
            for (const char* date : {"2025-01-01", "2025-01-03"}) {
                DailyStat stat;
                stat.date = date;
                stat.inputSourceId = "X";
                stat.totalWords = 10;
                insertRecord(db, stat);
            }
        });
    }
    void TearDown() override { manager_->shutdown(); }
    static system_clock::time_point at(std::int64_t ms) { return system_clock::time_point(milliseconds(ms)); }

    test::ManagerFixture fixture_;
    std::shared_ptr<DatabaseManager> manager_;
};

TEST_F(WeightedWpmManagerTest, AsyncReadsTurnTimesIntoLocalDayKeys) {
    // Both ends inside 1 January: exactly that day.
    EXPECT_DOUBLE_EQ(*weighted_wpm_queries::fetchWeightedWPM(*manager_, at(kWpmJan1 + kWpmHour),
                                                             at(kWpmJan1 + 23 * kWpmHour), std::string("X")),
                     82.5);
    EXPECT_EQ(
        weighted_wpm_queries::fetchDailyWeightedWPM(*manager_, at(kWpmJan1), at(kWpmJan1 + 50 * kWpmHour), std::nullopt)
            .size(),
        3u);
    EXPECT_EQ(weighted_wpm_queries::fetchTypingBursts(*manager_, at(kWpmJan1 + 25 * kWpmHour),
                                                      at(kWpmJan1 + 25 * kWpmHour), std::nullopt)
                  .size(),
              2u);
}

TEST_F(WeightedWpmManagerTest, TopRowReadsEveryFigureIndependently) {
    const std::int64_t day = 24 * kWpmHour;
    // Today is 3 January; the week runs from 2 January, the previous week is 1 January.
    const auto metrics = weighted_wpm_queries::fetchLegacyInsightTopRowMetrics(
        *manager_, at(kWpmJan1 + 2 * day), at(kWpmJan1 + 2 * day + kWpmHour), at(kWpmJan1 + day), at(kWpmJan1),
        at(kWpmJan1), "X");
    EXPECT_FALSE(metrics.todayWpm);
    EXPECT_DOUBLE_EQ(*metrics.bestDailyWpm, 82.5);
    EXPECT_FALSE(metrics.weekWpm);  // 2 January holds no characters of X
    EXPECT_DOUBLE_EQ(*metrics.previousWeekWpm, 82.5);
    ASSERT_EQ(metrics.weekStats.size(), 1u);  // stats without speed, and the reverse
    EXPECT_EQ(metrics.weekStats[0].date, "2025-01-03");
    ASSERT_EQ(metrics.previousWeekStats.size(), 1u);
    EXPECT_TRUE(metrics.weekBurstWpm.empty());
}

}  // namespace
}  // namespace tarnwick
