#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "tests/support/InsightDatabaseSupport.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "insight_cards/InsightAggregateEngine.hpp"
#include "insight_cards/InsightCalendar.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick {
namespace {

using test::kInsightDay;
using test::kInsightHour;

constexpr std::int64_t kJan10 = 1'736'467'200'000;  // 2025-01-10 00:00 UTC

using AppRow = std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::int64_t>;

class InsightAggregateEngineTest : public ::testing::Test {
protected:
    InsightAggregateEngine engine(std::int64_t nowMs = kJan10 + 3 * kInsightDay) {
        return InsightAggregateEngine(*db.manager, [nowMs] { return insight_calendar::timeOfMilliseconds(nowMs); });
    }
    // (date, key, total, correct, duration) of one aggregate table.
    std::vector<AppRow> rows(const char* table, const char* keyColumn) {
        return db.read([&](Connection& c) {
            auto s = c.prepare(std::string("SELECT date, ") + keyColumn +
                               ", total_words, correct_words, sum_duration_ms FROM " + table +
                               " WHERE input_source_id = 'us' ORDER BY date, " + keyColumn);
            std::vector<AppRow> out;
            while (s.step()) {
                out.emplace_back(s.columnText(0), s.columnText(1), s.columnInt64(2), s.columnInt64(3),
                                 s.columnInt64(4));
            }
            return out;
        });
    }
    std::map<std::string, std::tuple<double, std::int64_t, std::int64_t>> metrics() {
        return db.read([&](Connection& c) {
            auto s = c.prepare(
                "SELECT metric_key, value, achieved_at_ms, updated_at_ms FROM insight_pb_metrics WHERE "
                "input_source_id = 'us'");
            std::map<std::string, std::tuple<double, std::int64_t, std::int64_t>> out;
            while (s.step()) out[s.columnText(0)] = {s.columnDouble(1), s.columnInt64(2), s.columnInt64(3)};
            return out;
        });
    }

    test::InsightDatabase db;
};

TEST_F(InsightAggregateEngineTest, FullRebuildCountsPassiveWordsPerApplicationAndLengthWithoutDrillWords) {
    using W = test::InsightDatabase::Word;
    db.word(W{kJan10 + kInsightHour, "it", "com.a"});  // in no bucket
    db.word(W{kJan10 + kInsightHour, "house", "com.a", true, false, 200});
    db.word(W{kJan10 + kInsightHour, "houses", "com.a", false, true, std::nullopt});
    db.word(W{kJan10 + kInsightHour, "wonderfully", "com.b"});
    db.word(W{kJan10 + kInsightHour, "", ""});  // no application: counted in no application row
    db.word(W{kJan10 + kInsightHour, "drilled", std::string(query_conventions::kDrillBundleId)});
    db.word(W{kJan10 + kInsightHour, "elsewhere", "com.a", false, false, 300, "de"});
    db.word(W{kJan10 + kInsightDay + kInsightHour, "next", "com.a"});

    const auto samplesBefore = PerformanceTelemetry::snapshot().samples["insight_aggregate.total_ms"].size();
    const auto result = engine().run("us", std::nullopt);
    EXPECT_EQ(result.dayKeys, (std::vector<std::string>{"2025-01-10", "2025-01-11"}));
    auto telemetry = PerformanceTelemetry::snapshot();
    EXPECT_EQ(telemetry.samples["insight_aggregate.total_ms"].size(), std::min<std::size_t>(samplesBefore + 1, 1024));
    EXPECT_EQ(telemetry.gauges["insight_aggregate.days"], 2.0);
    EXPECT_EQ(result.appRowsWritten, 3);
    EXPECT_EQ(result.wordLengthRowsWritten, 4);

    EXPECT_EQ(rows("insight_app_daily", "app_bundle_id"),
              (std::vector<AppRow>{{"2025-01-10", "com.a", 3, 1, 500},
                                   {"2025-01-10", "com.b", 1, 1, 300},
                                   {"2025-01-11", "com.a", 1, 1, 300}}));
    EXPECT_EQ(rows("insight_word_length_daily", "length_bucket"),
              (std::vector<AppRow>{{"2025-01-10", "3-5", 1, 0, 200},
                                   {"2025-01-10", "6-8", 1, 0, 0},
                                   {"2025-01-10", "9+", 1, 1, 300},
                                   {"2025-01-11", "3-5", 1, 1, 300}}));
}

TEST_F(InsightAggregateEngineTest, WatermarkDayAndTodayAreRecomputedWithoutNewWords) {
    // Stale rows of the watermark's day and of today, no words behind them.
    db.write([](Connection& c) {
        c.run("INSERT INTO insight_app_daily VALUES ('2025-01-11', 'us', 'com.a', 9, 9, 0)");
        c.run("INSERT INTO insight_app_daily VALUES ('2025-01-13', 'us', 'com.a', 9, 9, 0)");
        c.run("INSERT INTO insight_app_daily VALUES ('2025-01-12', 'us', 'com.kept', 9, 9, 0)");
    });
    const auto result = engine(kJan10 + 3 * kInsightDay + kInsightHour).run("us", kJan10 + kInsightDay + 5);
    EXPECT_EQ(result.dayKeys, (std::vector<std::string>{"2025-01-11", "2025-01-13"}));
    EXPECT_EQ(rows("insight_app_daily", "app_bundle_id"),
              (std::vector<AppRow>{{"2025-01-12", "com.kept", 9, 9, 0}}));
}

TEST_F(InsightAggregateEngineTest, PersonalBestsTakeTheEarliestOfEqualsAndKeepStageMarkers) {
    db.day(test::dailyRow("2025-01-10", 100, 97.0, 80.0, 1, 4));
    db.day(test::dailyRow("2025-01-11", 100, 99.0, 80.0, 2, 4));
    db.day(test::dailyRow("2025-01-12", 100, 98.0, 70.0, 3, 3));
    db.burst("2025-01-11", kJan10 + kInsightDay + 100, 95.0);
    db.burst("2025-01-12", kJan10 + 2 * kInsightDay, 95.0);
    db.burst("2025-01-10", kJan10, 94.5);
    db.burst("2025-01-10", kJan10, 120.0, 60, "other source");
    db.write([](Connection& c) {
        c.run("INSERT INTO insight_pb_metrics VALUES ('stage.transition.demotionFired.eventMs', 'us', 5, 5, 5)");
        c.run("INSERT INTO insight_pb_metrics VALUES ('best_daily_wpm', 'us', 500, 5, 5)");
    });

    const std::int64_t now = kJan10 + 3 * kInsightDay;
    const auto result = engine(now).run("us", std::nullopt);
    EXPECT_EQ(result.personalBestsWritten, 4);
    const auto stored = metrics();
    EXPECT_EQ(stored.at("best_daily_wpm"), std::make_tuple(80.0, kJan10, now));
    EXPECT_EQ(stored.at("best_burst_wpm"), std::make_tuple(95.0, kJan10 + kInsightDay + 100, now));
    EXPECT_EQ(stored.at("best_daily_accuracy"), std::make_tuple(99.0, kJan10 + kInsightDay, now));
    EXPECT_EQ(stored.at("longest_streak_days"), std::make_tuple(4.0, kJan10, now));
    EXPECT_EQ(std::get<0>(stored.at("stage.transition.demotionFired.eventMs")), 5.0);
}

TEST_F(InsightAggregateEngineTest, EmptyStatisticsClearOnlyTheAggregateBests) {
    db.write([](Connection& c) {
        c.run("INSERT INTO insight_pb_metrics VALUES ('best_burst_wpm', 'us', 90, 5, 5)");
        c.run("INSERT INTO insight_pb_metrics VALUES ('stage.transition.rePromotion.toStage', 'us', 55, 5, 5)");
    });
    const auto result = engine().run("us", std::nullopt);
    EXPECT_TRUE(result.dayKeys.empty());
    EXPECT_EQ(result.personalBestsWritten, 0);
    const auto stored = metrics();
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.count("stage.transition.rePromotion.toStage"), 1u);
}

TEST_F(InsightAggregateEngineTest, FailureOnTheThirdDayKeepsEarlierDaysAndTheOldBests) {
    using W = test::InsightDatabase::Word;
    for (int d = 0; d < 4; ++d) db.word(W{kJan10 + d * kInsightDay + kInsightHour, "word", "com.a"});
    db.day(test::dailyRow("2025-01-10", 100, 97.0, 80.0, 1, 1));
    db.write([](Connection& c) {
        c.run("INSERT INTO insight_pb_metrics VALUES ('best_daily_wpm', 'us', 10, 5, 5)");
        c.run(
            "CREATE TRIGGER fail_third_day BEFORE INSERT ON insight_app_daily WHEN NEW.date = '2025-01-12' "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
    EXPECT_THROW(engine().run("us", std::nullopt), std::exception);
    const auto written = rows("insight_app_daily", "app_bundle_id");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(std::get<0>(written[1]), "2025-01-11");
    EXPECT_EQ(metrics().at("best_daily_wpm"), std::make_tuple(10.0, std::int64_t(5), std::int64_t(5)));
}

TEST_F(InsightAggregateEngineTest, EmptySourceTouchesNothingAndAClosedDatabaseFails) {
    db.manager->shutdown();
    EXPECT_EQ(engine().run("", std::nullopt), InsightAggregateEngine::RunResult{});
    EXPECT_THROW(engine().run("us", std::nullopt), std::exception);
}

TEST(InsightAggregateEngineDays, ClockChangeDaysEndAtTheNextLocalMidnight) {
    test::ScopedInsightZone zone("Europe/Berlin");
    const auto spring = InsightAggregateEngine::dayBoundsMs("2025-03-30");
    EXPECT_EQ(spring.first, 1743289200000);  // 2025-03-29T23:00Z
    EXPECT_EQ(spring.second - spring.first, 23 * kInsightHour);
    const auto autumn = InsightAggregateEngine::dayBoundsMs("2025-10-26");
    EXPECT_EQ(autumn.second - autumn.first, 25 * kInsightHour);
    EXPECT_EQ(InsightAggregateEngine::dayBoundsMs("2025-10-27").first, autumn.second);
    EXPECT_EQ(InsightAggregateEngine::dayBoundsMs("2025-02-30"), std::make_pair(std::int64_t(0), std::int64_t(0)));
    EXPECT_EQ(InsightAggregateEngine::dayBoundsMs("soon"), std::make_pair(std::int64_t(0), std::int64_t(0)));
}

TEST(InsightAggregateEngineDays, EveryWordLandsInExactlyOneDayAcrossClockChanges) {
    test::InsightDatabase db;
    test::ScopedInsightZone zone("Europe/Berlin");
    for (const auto& [firstDay, lastDay] : {std::pair{"2025-03-29", "2025-03-31"}, {"2025-10-25", "2025-10-27"}}) {
        SCOPED_TRACE(firstDay);
        const std::int64_t from = InsightAggregateEngine::dayBoundsMs(firstDay).first;
        const std::int64_t to = InsightAggregateEngine::dayBoundsMs(lastDay).second;
        std::int64_t typed = 0;
        for (std::int64_t ts = from; ts < to; ts += 15 * 60'000, ++typed) {
            db.word({ts, "word", "com.a"});
        }
        const auto result = InsightAggregateEngine(*db.manager).run("us", from);
        std::int64_t counted = 0;
        for (const auto& day : result.dayKeys) {
            counted += db.read([&](Connection& c) {
                return c.fetchOne<std::int64_t>(
                           "SELECT COALESCE(SUM(total_words), 0) FROM insight_app_daily WHERE date = ?", day)
                    .value_or(0);
            });
        }
        const auto wordsOf = [&](const char* day) {
            return db.read([&](Connection& c) {
                return c.fetchOne<std::int64_t>("SELECT total_words FROM insight_app_daily WHERE date = ?", day)
                    .value_or(0);
            });
        };
        EXPECT_EQ(counted, typed);
        EXPECT_EQ(wordsOf(firstDay), 96);
        EXPECT_EQ(wordsOf(lastDay), 96);
    }
    EXPECT_EQ(db.read([](Connection& c) {
        return c.fetchOne<std::int64_t>("SELECT total_words FROM insight_app_daily WHERE date = '2025-03-30'").value_or(0);
    }), 92);
    EXPECT_EQ(db.read([](Connection& c) {
        return c.fetchOne<std::int64_t>("SELECT total_words FROM insight_app_daily WHERE date = '2025-10-26'").value_or(0);
    }), 100);
}

}  // namespace
}  // namespace tarnwick
