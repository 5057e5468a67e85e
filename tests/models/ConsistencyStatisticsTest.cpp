#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "models/ConsistencyStatistics.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/WordEvent.hpp"

namespace tarnwick {
namespace {

DailyStat dayOf(std::string date, std::int64_t words, double accuracy) {
    DailyStat day;
    day.date = std::move(date);
    day.totalWords = words;
    day.accuracyPct = accuracy;
    return day;
}

TEST(ConsistencyScoreTest, WorkedExampleAndFlatDays) {
    const std::vector<DailyStat> days = {dayOf("2026-01-01", 10, 90), dayOf("2026-01-02", 10, 90),
                                         dayOf("2026-01-03", 10, 90)};
    const auto steady = computeConsistencyScore(days, {{"2026-01-01", 40}, {"2026-01-02", 50}, {"2026-01-03", 60}});
    ASSERT_TRUE(steady);
    EXPECT_NEAR(steady->score, 75.98, 0.005);
    EXPECT_EQ(steady->label, "Steady");
    EXPECT_FALSE(steady->wpmIsStable);
    EXPECT_TRUE(steady->accuracyIsStable);

    const auto flat = computeConsistencyScore(days, {{"2026-01-01", 50}, {"2026-01-02", 50}, {"2026-01-03", 50}});
    ASSERT_TRUE(flat);
    EXPECT_EQ(*flat, (ConsistencyResult{100, "Rock Solid", true, true}));
}

TEST(ConsistencyScoreTest, TooLittleDataGivesNoResult) {
    const std::map<std::string, double> wpm = {{"d1", 40}, {"d2", 50}, {"d3", 60}, {"d4", 55}};
    struct Case {
        const char* name;
        std::vector<DailyStat> days;
        std::map<std::string, double> wpm;
        bool expectResult;
    };
    const std::vector<Case> cases = {
        {"two active days", {dayOf("d1", 5, 90), dayOf("d2", 5, 90)}, wpm, false},
        {"a day without words is not active", {dayOf("d1", 5, 90), dayOf("d2", 5, 90), dayOf("d3", 0, 90)}, wpm,
         false},
        {"only two days have a speed", {dayOf("d1", 5, 90), dayOf("d2", 5, 90), dayOf("dX", 5, 90)}, wpm, false},
        {"speeds of 0, below 0 and 251 are ignored",
         {dayOf("d1", 5, 90), dayOf("d2", 5, 90), dayOf("d3", 5, 90), dayOf("d4", 5, 90)},
         {{"d1", 40}, {"d2", 0}, {"d3", -3}, {"d4", 251}},
         false},
        {"250 counts", {dayOf("d1", 5, 90), dayOf("d2", 5, 90), dayOf("d3", 5, 90)},
         {{"d1", 240}, {"d2", 250}, {"d3", 245}}, true},
        {"accuracies of 0 are dropped", {dayOf("d1", 5, 90), dayOf("d2", 5, 0), dayOf("d3", 5, 90)}, wpm, false},
    };
    for (const auto& c : cases) EXPECT_EQ(computeConsistencyScore(c.days, c.wpm).has_value(), c.expectResult) << c.name;
}

TEST(ConsistencyScoreTest, LabelBandsAtTheirEdges) {
    const std::vector<std::pair<double, const char*>> cases = {
        {100, "Rock Solid"}, {85, "Rock Solid"}, {84.99, "Steady"}, {70, "Steady"},
        {69.99, "Variable"}, {50, "Variable"},   {49.99, "Erratic"}, {0.5, "Erratic"},
    };
    for (const auto& [score, label] : cases) EXPECT_STREQ(consistencyLabel(score), label) << score;
}

TEST(SpreadStatisticsTest, VariationStabilityAndRhythm) {
    EXPECT_EQ(coefficientOfVariation({}), 0);
    EXPECT_EQ(coefficientOfVariation({-1, 1}), 0) << "mean 0";
    EXPECT_NEAR(coefficientOfVariation({40, 50, 60}), 0.1633, 1e-4) << "population deviation";

    EXPECT_EQ(stabilityIndex({10, 90}), 1.0) << "two values";
    EXPECT_EQ(stabilityIndex({-5, 0, 5}), 1.0) << "mean 0";
    EXPECT_NEAR(stabilityIndex({40, 50, 60}), 1.0 / (1.0 + 10.0 / 50.0), 1e-12) << "sample deviation";

    EXPECT_NEAR(*robustIntervalVariation({0, 0.1, 0.3, 0.6, 1.0, 1.5}), 0.333, 5e-4);
    EXPECT_FALSE(robustIntervalVariation({0, 1, 2, 3})) << "four stamps";
    EXPECT_EQ(robustIntervalVariation({0, 1, 2, 3, 4}), 0.0) << "even spacing";
    EXPECT_FALSE(robustIntervalVariation({5, 5, 5, 5, 5})) << "median interval 0";
    // An even count of intervals takes the upper middle, no averaging.
    EXPECT_NEAR(*robustIntervalVariation({0, 1, 3, 6, 10}), 1.0 / 3.0, 1e-12);
}

// A spread taken value by value, or joined from parts of any size, has the
// list's stability index; figures no list gives are refused.
TEST(SpreadStatisticsTest, RunningSpreadJoinedFromPartsIsTheListsSpread) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> speed(5, 250);
    std::vector<double> values(5000);
    for (auto& value : values) value = speed(random);
    for (const std::size_t part : {std::size_t{1}, std::size_t{2}, std::size_t{37}, std::size_t{5000}}) {
        RunningSpread whole;
        for (std::size_t from = 0; from < values.size(); from += part) {
            RunningSpread piece;
            for (std::size_t i = from; i < std::min(values.size(), from + part); ++i) piece.add(values[i]);
            whole.merge(piece);
        }
        EXPECT_EQ(whole.count(), 5000) << part;
        EXPECT_NEAR(whole.stabilityIndex(), stabilityIndex(values), 1e-12) << part;
    }
    for (const auto& few : std::vector<std::vector<double>>{{}, {10, 90}, {40, 50, 60}, {-5, 0, 5}}) {
        RunningSpread spread;
        for (const double value : few) spread.add(value);
        EXPECT_NEAR(spread.stabilityIndex(), stabilityIndex(few), 1e-12) << few.size();
    }
    EXPECT_TRUE(RunningSpread::of(0, 0, 0));
    EXPECT_TRUE(RunningSpread::of(3, 50, 200));
    EXPECT_FALSE(RunningSpread::of(-1, 0, 0));
    EXPECT_FALSE(RunningSpread::of(3, 50, -1));
    EXPECT_FALSE(RunningSpread::of(0, 50, 0));
    EXPECT_FALSE(RunningSpread::of(3, std::nan(""), 0));
}

TEST(MinutesToAccuracyDropTest, ExactFivePointDropCounts) {
    constexpr std::int64_t minute = 60'000;
    // `wrong[m]` of 20 words are misspelled in minute m.
    const auto session = [](const std::vector<int>& wrong) {
        std::vector<WordEvent> events;
        for (std::size_t m = 0; m < wrong.size(); ++m) {
            for (int w = 0; w < 20; ++w) {
                WordEvent e;
                e.timestamp = static_cast<std::int64_t>(m) * minute + 1000 * w;
                e.wasMisspelled = w < wrong[m];
                events.push_back(e);
            }
        }
        return events;
    };
    EXPECT_EQ(computeMinutesToAccuracyDrop(0, 7 * minute, session({0, 0, 0, 0, 0, 1, 0})), 6.0) << "95 %";
    // 95.5 %: 200 words with 9 wrong.
    auto events = session({0, 0, 0, 0, 0, 0, 0});
    for (int w = 0; w < 200; ++w) {
        WordEvent e;
        e.timestamp = 5 * minute + 100 * w + 50;
        e.wasMisspelled = w < 9;
        events.push_back(e);
    }
    EXPECT_EQ(computeMinutesToAccuracyDrop(0, 7 * minute + minute / 2, events), 7.5);
    // A word at the end of a whole-minute session falls into the last minute.
    auto atEnd = session({0, 0, 0, 0, 0, 0});
    for (int w = 0; w < 3; ++w) {
        WordEvent e;
        e.timestamp = 6 * minute;
        e.wasCorrected = true;
        atEnd.push_back(e);
    }
    EXPECT_EQ(computeMinutesToAccuracyDrop(0, 6 * minute, atEnd), 6.0);
}

}  // namespace
}  // namespace tarnwick
