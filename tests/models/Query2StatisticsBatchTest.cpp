#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "models/queries/StatisticsBatchQueries.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick::test {
namespace {

using KeyInput = statistics_batch_queries::KeyStatBatchInput;
using DailyInput = statistics_batch_queries::KeyStatDailyBatchInput;
using TransitionInput = statistics_batch_queries::TransitionBatchInput;
using FingerInput = statistics_batch_queries::FingerStatBatchInput;

constexpr double kCap = 500.0;

class Query2StatisticsBatchTest : public ::testing::Test {
protected:
    Connection& db() { return database.db(); }
    RecordDatabase database;
};

TEST_F(Query2StatisticsBatchTest, KeyGroupsUseTheModelLabelAndModifierClass) {
    statistics_batch_queries::upsertKeyStatsBatch({{"a", 0, "us", true, true, 100.0, 0},
                                                   {"A", 0, "us", false, true, 50.0, 1},
                                                   {"a", 0, "us", true, true, std::nullopt, 0},
                                                   {"!", std::nullopt, "us", true, true, std::nullopt, 1},
                                                   {"?", -7, "  \n", true, true, std::nullopt, 0}},
                                                  1000, db(), kCap);
    EXPECT_EQ(database.rows("SELECT keycode, input_source_id, key_char, modifier_flags, total_presses, "
                            "correct_presses, confidence_score, avg_press_duration_ms, last_updated, "
                            "last_confidence_score FROM key_stats_v2 ORDER BY keycode, key_char, modifier_flags"),
              "-1|us|!|1|1|1|1.0|NULL|1000|NULL\n"
              "-1|unknown|?|0|1|1|1.0|NULL|1000|NULL\n"
              "0|us|a|0|2|2|1.0|50.0|1000|NULL\n"
              "0|us|a|1|1|0|0.0|50.0|1000|NULL\n");

    statistics_batch_queries::upsertKeyStatsDailyBatch(
        {{"2026-01-01", 0, "a", "us", true, true, std::nullopt},
         {"2026-01-01", 0, "A", "us", false, true, std::nullopt},
         {"2026-01-01", -3, "?", std::nullopt, true, true, std::nullopt}},
        db(), kCap);
    EXPECT_EQ(database.rows("SELECT keycode, input_source_id, key_char, total_presses, correct_presses "
                            "FROM key_stats_daily ORDER BY keycode, key_char"),
              "-1|unknown|?|1|1\n"
              "0|us|A|1|0\n"
              "0|us|a|1|1\n");
}

TEST_F(Query2StatisticsBatchTest, FlightRuleAndCap) {
    struct Case {
        double duration;
        std::string flights;  // sum|squares|count in key_stats_v2
        std::string average;
    };
    const std::vector<Case> cases{{30.0, "0.0|0.0|0", "30.0"}, {31.0, "31.0|961.0|1", "31.0"},
                                  {900.0, "500.0|250000.0|1", "900.0"}, {-5.0, "0.0|0.0|0", "NULL"}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto keycode = static_cast<std::int64_t>(100 + i);
        statistics_batch_queries::upsertKeyStatsBatch({{"x", keycode, "us", true, true, cases[i].duration, 0}}, 1, db(),
                                                      kCap);
        statistics_batch_queries::upsertKeyStatsDailyBatch(
            {{"2026-01-01", keycode, "x", "us", true, true, cases[i].duration}}, db(), kCap);
        const std::string where = " WHERE keycode = " + std::to_string(keycode);
        EXPECT_EQ(database.row("SELECT sum_flight_ms, sum_squared_flight_ms, flight_count, avg_press_duration_ms "
                               "FROM key_stats_v2" + where),
                  cases[i].flights + "|" + cases[i].average)
            << cases[i].duration;
        EXPECT_EQ(database.row("SELECT sum_flight_ms, sum_squared_flight_ms, flight_count FROM key_stats_daily" +
                               where),
                  cases[i].flights)
            << cases[i].duration;
    }
}

TEST_F(Query2StatisticsBatchTest, KeyConflictMergesCountsAndKeepsAverageWithoutDurations) {
    statistics_batch_queries::upsertKeyStatsBatch(
        {{"s", 1, "us", true, true, 100.0, 0}, {"s", 1, "us", false, true, 200.0, 0}}, 1, db(), kCap);
    statistics_batch_queries::upsertKeyStatsBatch({{"s", 1, "us", true, true, std::nullopt, 0}}, 2, db(), kCap);
    EXPECT_EQ(database.row("SELECT total_presses, correct_presses, confidence_score, last_confidence_score, "
                           "avg_press_duration_ms, flight_count, last_updated FROM key_stats_v2"),
              "3|2|0.666666666666667|0.5|150.0|2|2");
    statistics_batch_queries::upsertKeyStatsBatch({{"s", 1, "us", true, true, 300.0, 0}}, 3, db(), kCap);
    EXPECT_EQ(database.row("SELECT total_presses, avg_press_duration_ms, sum_flight_ms FROM key_stats_v2"),
              "4|187.5|600.0");
}

TEST_F(Query2StatisticsBatchTest, FingerGroupsKeepFirstNameAndSourceAsGiven) {
    statistics_batch_queries::upsertFingerStatsBatch(
        {{3, "leftIndex", true, " "}, {3, "other", false, " "}, {0, "leftPinky", true, std::nullopt}}, db());
    statistics_batch_queries::upsertFingerStatsBatch({{3, "Left index", true, " "}}, db());
    EXPECT_EQ(database.rows("SELECT finger_id, '[' || input_source_id || ']', finger_name, total_presses, "
                            "correct_presses, accuracy_pct, avg_speed_ms FROM finger_stats ORDER BY finger_id"),
              "0|[unknown]|leftPinky|1|1|100.0|NULL\n"
              "3|[ ]|Left index|3|2|66.6666666666667|NULL\n");
}

TEST_F(Query2StatisticsBatchTest, TransitionsFoldAccentsAndWriteDailyRowsOnlyWithDate) {
    statistics_batch_queries::upsertLetterTransitionBatch({{"\u00C9", "x", true, "us", 120.0, "2026-01-01"},
                                                           {"e", "x", false, "us", 30.0, "2026-01-01"},
                                                           {"\u00DF", "?", false, std::nullopt, 700.0, std::nullopt}},
                                                          10, db());
    EXPECT_EQ(database.rows("SELECT from_char, to_char, input_source_id, error_count, total_count, error_rate, "
                            "last_error_rate, sum_flight_ms, flight_count FROM letter_transitions ORDER BY from_char"),
              "e|x|us|1|2|0.5|NULL|120.0|1\n"
              "\u00DF|?|unknown|0|1|0.0|NULL|700.0|1\n");
    EXPECT_EQ(database.rows("SELECT date, from_char, to_char, error_count, total_count FROM letter_transitions_daily"),
              "2026-01-01|e|x|1|2\n");

    statistics_batch_queries::upsertLetterTransitionBatch({{"e", "x", false, "us", std::nullopt, std::nullopt}}, 11,
                                                          db());
    EXPECT_EQ(database.row("SELECT error_count, total_count, error_rate, last_error_rate, last_updated "
                           "FROM letter_transitions WHERE from_char = 'e'"),
              "1|3|0.333333333333333|0.5|11");
}

TEST_F(Query2StatisticsBatchTest, NormalizeTransitionChar) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{{"\u00C9", "e"}, {"\u00E9", "e"}, {"e", "e"}, {"E", "e"},
                                           {"\u00DF", "\u00DF"}, {"?", "?"}, {"ab", "ab"}, {"", ""},
                                           {"\u00F1", "n"}}) {
        EXPECT_EQ(statistics_batch_queries::normalizeTransitionChar(c.in), c.out) << c.in;
    }
}

TEST_F(Query2StatisticsBatchTest, EmptyBatchesWriteNothing) {
    statistics_batch_queries::upsertKeyStatsBatch({}, 1, db(), kCap);
    statistics_batch_queries::upsertKeyStatsDailyBatch({}, db(), kCap);
    statistics_batch_queries::upsertFingerStatsBatch({}, db());
    statistics_batch_queries::upsertLetterTransitionBatch({}, 1, db());
    EXPECT_EQ(database.row("SELECT (SELECT COUNT(*) FROM key_stats_v2) + (SELECT COUNT(*) FROM key_stats_daily) + "
                           "(SELECT COUNT(*) FROM finger_stats) + (SELECT COUNT(*) FROM letter_transitions)"),
              "0");
}

TEST(Query2KeyboardGeometryTest, QwertyModelHoldsTheLetterKeys) {
    const auto& model = KeyboardGeometry::qwerty();
    EXPECT_EQ(model.keyForKeycode.size(), 26u);
    EXPECT_EQ(model.keycodeForKey.size(), 26u);
    EXPECT_EQ(model.keyForKeycode.at(0), "a");
    EXPECT_EQ(model.keyForKeycode.at(46), "m");
    EXPECT_EQ(model.keycodeForKey.at("y"), 16);
    EXPECT_EQ(model.fingerForKeycode.at(17), FingerID::leftIndex);
    EXPECT_EQ(model.fingerForKey.at("p"), FingerID::rightPinky);
    EXPECT_EQ(model.rows.at(0).size(), 10u);
    EXPECT_EQ(model.rows.at(1).size(), 9u);
    EXPECT_EQ(model.rows.at(2).size(), 7u);
}

}  // namespace
}  // namespace tarnwick::test
