#include <gtest/gtest.h>

#include <limits>

#include "models/DatabaseManager.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/InsightAggregateQueries.hpp"
#include "models/queries/RadarQueries.hpp"
#include "models/queries/ResetStatistics.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kNow = 1'738'368'000'000;  // 2025-02-01 00:00 UTC

// A day of words of two sources in several hours: passive, legacy and drill
// ones, corrected ones, untimed ones.
void storeWords(Connection& db, std::int64_t from, int count, std::int64_t seed) {
    for (int i = 0; i < count; ++i) {
        const std::int64_t n = seed + i;
        WordEvent event;
        event.timestamp = from + (n % 7) * kHour + n * 1000;
        event.finalWord = event.firstAttempt = std::string(static_cast<std::size_t>(1 + n % 9), 'w');
        event.durationMs = n % 11 == 0 ? std::optional<std::int64_t>() : std::optional<std::int64_t>(80 + n % 13 * 40);
        event.wasCorrected = n % 5 == 0;
        event.inputSourceId = n % 3 == 0 ? "Y" : "X";
        event.appBundleId = n % 17 == 0 ? "com.tarnwick.drill" : "com.example";
        if (n % 4 == 1) {
            event.eventSource = "passive";
            event.attemptId = "attempt-" + std::to_string(n);
        }
        word_event_insert_queries::insertWordEvent(event, db);
    }
}

struct Reading {
    InsightRowCounts counts;
    std::vector<radar_queries::HourlyEnergyRow> hours;
    bool operator==(const Reading&) const = default;
};

Reading read(Connection& db, const std::string& source) {
    return {insight_aggregate_queries::fetchInsightRowCounts(db, source),
            radar_queries::fetchHourlyEnergyMap(db, 30, source, kNow, 3600)};
}

// What the reads give over the words themselves, the summaries set aside.
Reading readSlowly(Connection& db, const std::string& source) {
    const auto ready = fetchSettingValue(db, word_event_summaries::kReadyKey);
    db.run("DELETE FROM settings WHERE key = ?", std::string(word_event_summaries::kReadyKey));
    auto reading = read(db, source);
    if (ready) saveSettingValue(db, word_event_summaries::kReadyKey, *ready);
    return reading;
}

// An upgrade: history stored before the summaries' migration, then typing
// and repairs while the fill runs in small batches.
TEST(WordEventSummariesTest, FilledSummariesReadAsTheWordsDo) {
    test::MigratedDatabase database;
    Connection& db = database.db();
    database.migrateThrough("v92_drop_unused_word_event_indexes");
    storeWords(db, kNow - 3 * 86'400'000LL, 300, 0);
    database.migrateAll();
    EXPECT_EQ(database.row("SELECT filled_through_id, fill_ceiling_id FROM word_event_summary_fill"), "0|300");
    EXPECT_FALSE(word_event_summaries::ready(db));
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM word_event_source_counts"), "0");

    const auto change = [&db](std::int64_t seed) {
        storeWords(db, kNow - 86'400'000LL, 40, seed);
        db.run("DELETE FROM word_events WHERE id % 23 = ?", seed % 23);
        db.run("UPDATE word_events SET input_source_id = 'Y' WHERE id % 29 = ?", seed % 29);
        db.run("UPDATE word_events SET app_bundle_id = CASE app_bundle_id WHEN 'com.example' THEN "
               "'com.tarnwick.drill' ELSE 'com.example' END WHERE id % 31 = ? AND event_source IS NULL", seed % 31);
        db.run("UPDATE word_events SET final_word = 'longerword', duration_ms = 700 WHERE id % 37 = ?", seed % 37);
    };
    change(1000);
    int batches = 0;
    while (!word_event_summaries::fillBatch(db, 70)) {
        ++batches;
        change(2000 + batches * 100);  // words on both sides of the progress
    }
    EXPECT_EQ(batches, 4);  // 300 ids in spans of 70, the progress kept between writes
    change(9000);
    for (const char* source : {"X", "Y", "Z"}) {
        const auto slow = readSlowly(db, source);
        EXPECT_EQ(read(db, source), slow) << source;
        if (std::string(source) != "Z") {
            EXPECT_FALSE(slow.hours.empty()) << source;
        }
    }
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM word_event_source_counts WHERE input_source_id = 'Z'"), "0");
}

TEST(WordEventSummariesTest, NewDatabaseIsReadyAndResetStatisticsKeepsThemTrue) {
    test::RecordDatabase database;
    Connection& db = database.db();
    EXPECT_TRUE(word_event_summaries::ready(db));
    EXPECT_TRUE(word_event_summaries::fillBatch(db));
    storeWords(db, kNow - 86'400'000LL, 60, 0);
    EXPECT_EQ(read(db, "X"), readSlowly(db, "X"));

    reset_statistics::resetStatistics(db);
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM word_event_hourly_words"), "0");
    EXPECT_EQ(read(db, "X").counts.wordEvents, 0);
    storeWords(db, kNow - 86'400'000LL, 60, 7);
    for (const char* source : {"X", "Y"}) EXPECT_EQ(read(db, source), readSlowly(db, source)) << source;
}

// The history of an upgraded database, as the migration leaves it.
void forgetSummaries(Connection& db) {
    db.execute("DELETE FROM word_event_source_counts; DELETE FROM word_event_hourly_words;"
               "UPDATE word_event_summary_fill SET filled_through_id = 0,"
               " fill_ceiling_id = (SELECT MAX(id) FROM word_events);");
    db.run("DELETE FROM settings WHERE key = ?", std::string(word_event_summaries::kReadyKey));
}

TEST(WordEventSummariesTest, BackgroundFillStopsBetweenWritesAndGoesOnAtTheNextStart) {
    test::pinLocalTimeZoneToUtc();
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    auto writer = manager->requireWriter();
    writer->write([](Connection& db) {
        storeWords(db, kNow - 86'400'000LL, 250, 0);
        forgetSummaries(db);
        // A first run got through 100 ids before a quit.
        EXPECT_FALSE(word_event_summaries::fillBatch(db, 100));
    });
    const auto progress = [&] {
        return manager->scheduledRead("test.read", [](Connection& db) {
            return db.fetchOne<std::int64_t>("SELECT filled_through_id FROM word_event_summary_fill").value_or(-1);
        });
    };

    std::stop_source quit;
    quit.request_stop();
    const auto stopped = word_event_summaries::runFill(*manager, quit.get_token(), 10);
    EXPECT_FALSE(stopped.finished);
    EXPECT_EQ(stopped.writes, 0);
    EXPECT_EQ(progress(), 100);

    const auto filled = word_event_summaries::runFill(*manager, {}, 10);
    EXPECT_TRUE(filled.finished);
    EXPECT_GE(filled.writes, 1);
    EXPECT_GT(filled.longestWriteMs, 0.0);
    EXPECT_EQ(progress(), 250);
    writer->write([](Connection& db) {
        EXPECT_TRUE(word_event_summaries::ready(db));
        for (const char* source : {"X", "Y"}) EXPECT_EQ(read(db, source), readSlowly(db, source)) << source;
    });
    EXPECT_EQ(word_event_summaries::runFill(*manager).writes, 0);  // nothing left on the next start

    // A quit of the manager stops it as well.
    writer->write([](Connection& db) { forgetSummaries(db); });
    manager->stopBackgroundJobs();
    EXPECT_FALSE(word_event_summaries::runFill(*manager).finished);
    EXPECT_EQ(progress(), 0);
    manager->shutdown();
}

}  // namespace
}  // namespace tarnwick
