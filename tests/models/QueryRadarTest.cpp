#include <gtest/gtest.h>

#include <cmath>

#include "models/DatabaseManager.hpp"
#include "models/RadarFocusSessionQueries.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/DatabaseInsightSnapshotReads.hpp"
#include "models/queries/RadarQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

using EnergyRow = radar_queries::HourlyEnergyRow;
constexpr std::int64_t kRadarHour = 3'600'000;
constexpr std::int64_t kRadarJan10 = 1'736'467'200'000;  // 2025-01-10 00:00 UTC
constexpr std::int64_t kRadarNow = kRadarJan10 + 30 * 86'400'000LL;

struct RadarWord {
    std::int64_t ts;
    const char* word;
    std::optional<std::int64_t> durationMs;
    bool corrected = false;
    const char* source = "X";
    std::optional<std::string> eventSource = std::nullopt;
    const char* bundle = "com.example";
};

class QueryRadarTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }
    void words(const std::vector<RadarWord>& rows) {
        for (const auto& row : rows) {
            WordEvent event;
            event.timestamp = row.ts;
            event.finalWord = event.firstAttempt = row.word;
            event.durationMs = row.durationMs;
            event.wasCorrected = row.corrected;
            event.inputSourceId = std::string(row.source);
            event.appBundleId = std::string(row.bundle);
            event.eventSource = row.eventSource;
            if (row.eventSource == "synthetic_model") event.classificationSource = "synthetic_model";
            word_event_insert_queries::insertWordEvent(event, db());
        }
    }
    std::vector<EnergyRow> energy(const std::optional<std::string>& source, std::int64_t offset = 0) {
        return radar_queries::fetchHourlyEnergyMap(db(), 30, source, kRadarNow, offset);
    }

    test::RecordDatabase database_;
};

TEST_F(QueryRadarTest, HoursNeedFiveWordsInsideTheWindow) {
    const std::int64_t since = kRadarJan10;
    const std::int64_t nine = since + 9 * kRadarHour;
    words({{since, "edge", 500}, {nine, "a", 500}, {nine + 1, "b", 500}, {nine + 2, "c", 500}, {nine + 3, "d", 500}});
    EXPECT_TRUE(energy("X").empty());  // four inside; the word at the window start is outside
    words({{nine + 4, "e", 500}});
    const auto rows = energy("X");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].hour, 9);
    EXPECT_EQ(rows[0].sampleCount, 5);
    EXPECT_EQ(rows[0].wordCount, 5);
}

TEST_F(QueryRadarTest, SpeedAndRhythmComeFromPlausiblyTimedWordsOnly) {
    const std::int64_t ten = kRadarJan10 + 10 * kRadarHour;
    const std::int64_t eleven = kRadarJan10 + 11 * kRadarHour;
    const std::int64_t noon = kRadarJan10 + 12 * kRadarHour;
    words({// 10:00: 5 letters in 600 ms twice, 5 in 1200 ms; two untimed words, one corrected
           {ten, "aaaaa", 600}, {ten + 1, "bbbbb", 600}, {ten + 2, "ccccc", 1200},
           {ten + 3, "dd", std::nullopt, true}, {ten + 4, "ee", 49},
           // 11:00: same milliseconds per character everywhere
           {eleven, "ab", 200}, {eleven + 1, "abcd", 400}, {eleven + 2, "ab", 200}, {eleven + 3, "ab", 200},
           {eleven + 4, "abc", 300},
           // 12:00: nothing timed
           {noon, "a", 5001}, {noon + 1, "b", 10}, {noon + 2, "c", std::nullopt}, {noon + 3, "d", 0},
           {noon + 4, "e", 6000}});
    const auto rows = energy(std::nullopt);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0].accuracy, 0.8);
    EXPECT_DOUBLE_EQ(rows[0].wpm, (15 / 5.0) / (2400 / 60000.0));
    const double m = (120.0 + 120.0 + 240.0) / 3.0;
    const double q = (120.0 * 120.0 * 2 + 240.0 * 240.0) / 3.0;
    EXPECT_NEAR(rows[0].rhythmCV, std::sqrt(q - m * m) / m, 1e-9);
    EXPECT_EQ(rows[1].hour, 11);
    EXPECT_NEAR(rows[1].rhythmCV, 0.0, 1e-9);
    EXPECT_EQ(rows[2].hour, 12);
    EXPECT_EQ(rows[2].wpm, 0.0);
    EXPECT_EQ(rows[2].rhythmCV, 0.0);
    EXPECT_EQ(rows[2].sampleCount, 5);
}

TEST_F(QueryRadarTest, OnlyPassiveTypingOfTheSourceCountsAndTheOffsetShiftsHours) {
    const std::int64_t nine = kRadarJan10 + 9 * kRadarHour;
    for (int i = 0; i < 5; ++i) {
        words({{nine + i, "x", 500},
               {nine + 10 + i, "y", 500, false, "Y"},
               {nine + 20 + i, "d", 500, false, "X", std::nullopt, "com.tarnwick.drill"},
               {nine + 30 + i, "s", 500, false, "X", std::string("synthetic_model")}});
    }
    auto rows = energy("X");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sampleCount, 5);
    rows = energy(std::nullopt, -2 * 3600);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].hour, 7);
    EXPECT_EQ(rows[0].sampleCount, 10);  // both sources
}

TEST_F(QueryRadarTest, MissingEnergyIndexIsAnErrorOnlyWithASource) {
    // Until the word event summaries are filled, the read scans the words.
    db().run("DELETE FROM settings WHERE key = ?", std::string(word_event_summaries::kReadyKey));
    db().execute("DROP INDEX idx_word_events_energy_map_cover");
    EXPECT_THROW(energy("X"), DatabaseError);
    EXPECT_NO_THROW(energy(std::nullopt));
}

TEST_F(QueryRadarTest, FocusSessionRowsDecodeByNameWithZerosForNull) {
    auto statement = db().prepare("SELECT 61.5 AS wpm, 42 AS ts, NULL AS sid, 7 AS sts");
    ASSERT_TRUE(statement.step());
    const QueryRowColumns columns(statement);
    EXPECT_EQ(RadarFocusSessionQueries::ConsistencyRow::decode(columns, statement),
              (RadarFocusSessionQueries::ConsistencyRow{61.5, 42}));
    EXPECT_EQ(RadarFocusSessionQueries::StaminaBurstRow::decode(columns, statement),
              (RadarFocusSessionQueries::StaminaBurstRow{0, 7, 61.5}));
}

TEST(QueryRadarManagerTest, SnapshotQueriesThroughTheInterface) {
    test::pinLocalTimeZoneToUtc();
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    const std::int64_t now = currentTimeMs();  // the snapshot queries read the real clock themselves
    manager->requireWriter()->write([&](Connection& db) {
        for (int i = 0; i < 5; ++i) {
            WordEvent event;
            event.timestamp = now - 1000 - i;
            event.finalWord = event.firstAttempt = "word";
            event.durationMs = 400;
            event.appBundleId = "com.example";
            event.inputSourceId = "X";
            word_event_insert_queries::insertWordEvent(event, db);
        }
    });
    EXPECT_EQ(radar_queries::fetchHourlyEnergyMap(*manager, 30, std::string("X")).size(), 1u);
    DatabaseInsightSnapshotReads reads(*manager);
    InsightSnapshotQuerying& querying = reads;
    EXPECT_EQ(querying.readInsightRowCounts("X", {}).get(), (InsightRowCounts{5, 0, 0}));
    EXPECT_TRUE(querying.readDailyPeakWPM("X", "9999-12-31", 5, {}).get().empty());
    EXPECT_TRUE(querying.readInsightPBMetrics("X", {}).get().empty());
    manager->shutdown();
}

}  // namespace
}  // namespace tarnwick
