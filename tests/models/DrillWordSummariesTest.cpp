#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "models/DatabaseManager.hpp"
#include "models/DrillTextQueries.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/ResetStatistics.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace drill_word_summaries_test {

namespace q = drill_text_queries;

constexpr std::int64_t kNow = 1'738'368'000'000;  // 2025-02-01 00:00 UTC

// Words of two sources in every state the reads tell apart: case variants,
// passive, unclassified and drill rows, passive rows under the drill app, words that
// are not real, corrected and misspelled ones, rows without an application.
void storeWords(Connection& db, int count, std::int64_t seed) {
    static const char* const kWords[] = {"there", "There", "other", "their", "tell", "TELL", "don't",
                                         "snake_case", "th3re", "café", "hello", "letter"};
    static const char* const kApps[] = {"com.example", "com.tarnwick.drill", "", nullptr};
    for (int i = 0; i < count; ++i) {
        const std::int64_t n = seed + i;
        WordEvent event;
        event.timestamp = kNow - 86'400'000LL + n * 1000 + (n % 5) * 7'000'000;
        event.finalWord = event.firstAttempt = kWords[n % 12];
        event.inputSourceId = n % 7 == 0 ? "Y" : "X";
        const char* app = kApps[n % 11 == 0 ? 1 : n % 13 == 0 ? 2 : n % 17 == 0 ? 3 : 0];
        if (app) event.appBundleId = app;
        event.wasCorrected = n % 5 == 0;
        event.wasMisspelled = n % 9 == 0;
        event.isRealWord = n % 10 == 3 ? 0 : 1;
        switch (n % 4) {
            case 0:
                event.eventSource = "drill";
                event.appBundleId = "com.tarnwick.drill";
                break;
            case 1:
                event.eventSource = "passive";
                event.attemptId = "attempt-" + std::to_string(n);
                break;
            case 2: event.classificationSource = "pipeline_v1"; break;  // unclassified, not passive
            default: break;  // unclassified legacy rows, passive
        }
        word_event_insert_queries::insertWordEvent(event, db);
    }
}

std::vector<std::string> sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// Every drill text read, order set aside where the read orders at random.
std::vector<std::string> readAll(Connection& db, const std::string& source) {
    std::vector<std::string> out;
    const auto add = [&](const std::string& label, std::vector<std::string> items, bool ordered = false) {
        if (!ordered) items = sorted(std::move(items));
        std::string line = label + ":";
        for (const auto& item : items) line += " " + item;
        out.push_back(line);
    };
    for (const auto& patterns : std::vector<std::vector<std::string>>{{"th"}, {"E", "r"}, {"_"}, {"'"}, {"é"}}) {
        for (const auto join : {q::PatternJoin::any, q::PatternJoin::all}) {
            std::vector<std::string> tiered;
            for (const auto& row : q::tieredWords(db, patterns, join, source, 2, 30, 1)) {
                tiered.push_back(row.word + "/" + std::to_string(row.errorRate) + "/" +
                                 std::to_string(row.frequency) + "/" + row.tier);
            }
            add("tiered " + patterns.front(), tiered);
            add("drill-only " + patterns.front(), q::drillOnlyWords(db, patterns, join, source, true));
        }
        std::vector<std::string> rates;
        for (const auto& row : q::errorRateWords(db, patterns.front(), source, 1)) {
            rates.push_back(row.word + "/" + std::to_string(row.errorRate));
        }
        add("error rates " + patterns.front(), rates);
        add("candidates " + patterns.front(), q::realWordCandidates(db, patterns.front(), source, 2, 12), true);
    }
    add("frequent", q::frequentOwnWords(db, source, 2, 30, 100));
    add("passive words", {std::to_string(diagnosis_history_queries::countPassiveWordEvents(db, source))});
    return out;
}

// What the reads give over the words themselves, the summaries set aside.
std::vector<std::string> readSlowly(Connection& db, const std::string& source) {
    const auto ready = fetchSettingValue(db, drill_word_summaries::kReadyKey);
    db.run("DELETE FROM settings WHERE key = ?", std::string(drill_word_summaries::kReadyKey));
    auto reading = readAll(db, source);
    if (ready) saveSettingValue(db, drill_word_summaries::kReadyKey, *ready);
    return reading;
}

// The history of an upgraded database, as the migration leaves it.
void forgetSummaries(Connection& db) {
    db.execute("DELETE FROM drill_word_summaries;"
               "UPDATE drill_word_summary_fill SET filled_through_id = 0,"
               " fill_ceiling_id = (SELECT MAX(id) FROM word_events);");
    db.run("DELETE FROM settings WHERE key = ?", std::string(drill_word_summaries::kReadyKey));
}

std::string summaryRows(test::MigratedDatabase& database) {
    return database.rows("SELECT * FROM drill_word_summaries ORDER BY input_source_id, final_word");
}

// An upgrade: history stored before the summaries' migration, then typing,
// deletions and repairs while the fill runs in small batches.
TEST(DrillWordSummariesTest, FilledSummariesReadAsTheWordsDo) {
    test::MigratedDatabase database;
    Connection& db = database.db();
    database.migrateThrough("v94_drill_sessions_completion_reason");
    storeWords(db, 300, 0);
    database.migrateAll();
    EXPECT_EQ(database.row("SELECT filled_through_id, fill_ceiling_id FROM drill_word_summary_fill"), "0|300");
    EXPECT_FALSE(drill_word_summaries::ready(db));
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM drill_word_summaries"), "0");

    const auto change = [&db](std::int64_t seed) {
        storeWords(db, 40, seed);
        db.run("DELETE FROM word_events WHERE id % 23 = ?", seed % 23);
        db.run("UPDATE word_events SET input_source_id = 'Y' WHERE id % 29 = ?", seed % 29);
        db.run("UPDATE word_events SET was_misspelled = 1 - was_misspelled, is_real_word = 1 WHERE id % 19 = ?",
               seed % 19);
        db.run("UPDATE word_events SET app_bundle_id = CASE app_bundle_id WHEN 'com.example' THEN "
               "'com.tarnwick.drill' ELSE 'com.example' END WHERE id % 31 = ? AND event_source IS NOT 'drill'", seed % 31);
        db.run("UPDATE word_events SET final_word = 'Letter', timestamp = timestamp + 99000 WHERE id % 37 = ?",
               seed % 37);
        db.run("UPDATE word_events SET is_real_word = 1 - is_real_word WHERE id % 41 = ?", seed % 41);
    };
    change(1000);
    int batches = 0;
    while (!drill_word_summaries::fillBatch(db, 70)) {
        ++batches;
        change(2000 + batches * 100);  // words on both sides of the progress
    }
    EXPECT_EQ(batches, 4);  // 300 ids in spans of 70, the progress kept between writes
    change(9000);
    // Removing every latest wrong word of a word leaves the one before it.
    db.execute("DELETE FROM word_events WHERE id IN (SELECT MAX(id) FROM word_events WHERE was_corrected = 1 "
               "GROUP BY final_word)");
    for (const char* source : {"X", "Y", "Z"}) EXPECT_EQ(readAll(db, source), readSlowly(db, source)) << source;

    // The triggers kept what a fill from scratch makes.
    const auto kept = summaryRows(database);
    forgetSummaries(db);
    while (!drill_word_summaries::fillBatch(db, 1000)) {
    }
    EXPECT_EQ(summaryRows(database), kept);
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM drill_word_summaries WHERE input_source_id = 'Z'"), "0");
}

TEST(DrillWordSummariesTest, NewDatabaseIsReadyAndResetStatisticsKeepsThemTrue) {
    test::RecordDatabase database;
    Connection& db = database.db();
    EXPECT_TRUE(drill_word_summaries::ready(db));
    storeWords(db, 60, 0);
    EXPECT_EQ(readAll(db, "X"), readSlowly(db, "X"));

    reset_statistics::resetStatistics(db);
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM drill_word_summaries"), "0");
    EXPECT_TRUE(drill_word_summaries::ready(db));
    storeWords(db, 60, 7);
    for (const char* source : {"X", "Y"}) EXPECT_EQ(readAll(db, source), readSlowly(db, source)) << source;
}

TEST(DrillWordSummariesTest, BackgroundFillStopsBetweenWritesAndGoesOnAtTheNextStart) {
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    auto writer = manager->requireWriter();
    writer->write([](Connection& db) {
        storeWords(db, 250, 0);
        forgetSummaries(db);
        EXPECT_FALSE(drill_word_summaries::fillBatch(db, 100));  // a first run got through 100 ids
    });
    const auto progress = [&] {
        return manager->scheduledRead("test.read", [](Connection& db) {
            return db.fetchOne<std::int64_t>("SELECT filled_through_id FROM drill_word_summary_fill").value_or(-1);
        });
    };

    std::stop_source quit;
    quit.request_stop();
    const auto stopped = drill_word_summaries::runFill(*manager, quit.get_token(), 10);
    EXPECT_FALSE(stopped.finished);
    EXPECT_EQ(stopped.writes, 0);
    EXPECT_EQ(progress(), 100);

    const auto filled = drill_word_summaries::runFill(*manager, {}, 10);
    EXPECT_TRUE(filled.finished);
    EXPECT_GE(filled.writes, 1);
    EXPECT_EQ(progress(), 250);
    writer->write([](Connection& db) {
        EXPECT_TRUE(drill_word_summaries::ready(db));
        for (const char* source : {"X", "Y"}) EXPECT_EQ(readAll(db, source), readSlowly(db, source)) << source;
    });
    EXPECT_EQ(drill_word_summaries::runFill(*manager).writes, 0);  // nothing left on the next start

    writer->write([](Connection& db) { forgetSummaries(db); });
    manager->stopBackgroundJobs();
    EXPECT_FALSE(drill_word_summaries::runFill(*manager).finished);
    EXPECT_EQ(progress(), 0);
    manager->shutdown();
}

// The four summaries filled in one walk of the words are what each fill makes
// on its own walk, batch edges falling elsewhere.
TEST(DrillWordSummariesTest, TheSummaryFillsInOneWalkMakeWhatEachFillMakesAlone) {
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    auto writer = manager->requireWriter();
    writer->write([](Connection& db) { storeWords(db, 250, 0); });
    static const char* const kSummaries[] = {"word_event_source_counts", "word_event_hourly_words",
                                             "drill_word_summaries",     "overview_words",
                                             "overview_word_grades",     "correction_time_hours",
                                             "correction_time_corrected_words"};
    const auto forgetAll = [](Connection& db) {
        for (const char* table : kSummaries) db.execute(std::string("DELETE FROM ") + table);
        for (const char* fill : {"word_event_summary_fill", "drill_word_summary_fill", "overview_word_fill",
                                 "correction_time_fill"}) {
            db.execute(std::string("UPDATE ") + fill +
                       " SET filled_through_id = 0, fill_ceiling_id = (SELECT MAX(id) FROM word_events)");
        }
        for (const char* key : {word_event_summaries::kReadyKey, drill_word_summaries::kReadyKey,
                                overview_words::kReadyKey, correction_time_summaries::kReadyKey}) {
            db.run("DELETE FROM settings WHERE key = ?", std::string(key));
        }
    };
    const auto summaries = [&] {
        return manager->scheduledRead("test.read", [](Connection& db) {
            std::vector<std::string> rows;
            for (const char* table : kSummaries) {
                auto statement = db.prepare(std::string("SELECT * FROM ") + table);
                while (statement.step()) {
                    std::string row = table;
                    for (int i = 0; i < statement.columnCount(); ++i)
                        row += "|" + (statement.isNull(i) ? std::string("NULL") : statement.columnText(i));
                    rows.push_back(std::move(row));
                }
            }
            return sorted(std::move(rows));
        });
    };
    writer->write(forgetAll);
    EXPECT_TRUE(word_event_summaries::runFill(*manager, {}, 70).finished);
    EXPECT_TRUE(drill_word_summaries::runFill(*manager, {}, 70).finished);
    EXPECT_TRUE(overview_words::runFill(*manager, {}, 70).finished);
    EXPECT_TRUE(correction_time_summaries::runFill(*manager, {}, 70).finished);
    const auto alone = summaries();
    ASSERT_GT(alone.size(), 250u);

    writer->write(forgetAll);
    bool drillWordsFilled = false;
    const auto together = summary_fills::runFills(*manager, {}, [&] { drillWordsFilled = true; }, 30);
    EXPECT_TRUE(together.finished);
    EXPECT_TRUE(drillWordsFilled);
    EXPECT_EQ(summaries(), alone);
    manager->shutdown();
}

}  // namespace drill_word_summaries_test
}  // namespace tarnwick
