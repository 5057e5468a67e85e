#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/RepairTestSupport.hpp"
#include "app/TarnwickApp.hpp"
#include "classification/ClassificationRepairSweep.hpp"
#include "classification/WordEventHistoricalDedupeRepair.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

using test::RepairWord;
using Result = WordEventHistoricalDedupeRepairResult;

// Writes one historical word on the schema as it stood before the retry
// columns and the historical lock (the word-event record is newer than that).
void insertHistoricalWord(Connection& db, const RepairWord& w) {
    db.run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
           "was_corrected, was_misspelled, is_real_word, error_types, error_keys, classified_at_ms, "
           "classification_source, event_source) VALUES (?, ?, 'us', ?, ?, 1, 0, 1, ?, ?, ?, ?, ?)",
           w.timestamp, w.appBundleId, w.firstAttempt, w.finalWord, w.errorTypes, w.errorKeys, w.classifiedAtMs,
           w.classificationSource, w.eventSource);
}

// `count` legacy words, each with its companion 10 ms later.
std::function<void(Connection&)> legacyPairs(int count) {
    return [count](Connection& db) {
        for (int i = 0; i < count; ++i) {
            RepairWord legacy;
            legacy.timestamp = 1'700'000'000'000 + i * 60'000;
            legacy.firstAttempt = "wrod" + std::to_string(i);
            legacy.finalWord = "word" + std::to_string(i);
            legacy.eventSource = "legacy";
            legacy.errorKeys = std::string("[\"r\"]");
            RepairWord companion = legacy;
            companion.timestamp += 10;
            companion.eventSource = "pipeline_v1_legacy";
            companion.classificationSource = "pipeline_v1";
            companion.errorTypes = std::string("[\"transposition\"]");
            companion.errorKeys.reset();
            companion.classifiedAtMs = 1'700'000'100'000;
            insertHistoricalWord(db, legacy);
            insertHistoricalWord(db, companion);
        }
    };
}

ClassificationRepairSweep makeSweep(test::RepairDatabase& db, std::int64_t now = 1'760'000'000'000) {
    ClassificationRepairSweep::Dependencies deps;
    deps.dbManager = db.manager;
    deps.indexBuildLull = {};
    deps.statistics.applyDaily = [](const std::string&, const std::string&, const auto&, Connection&) {};
    deps.statistics.applyKeyStats = [](std::int64_t, Connection&) {};
    deps.nowMs = [now] { return now; };
    deps.preferences = &db.fixture.preferences;
    return ClassificationRepairSweep(std::move(deps));
}

std::string runRow(test::RepairDatabase& db) {
    return db.read([](Connection& c) {
        auto s = c.prepare("SELECT status, merged_count, deleted_count, skipped_missing_count, failed_count, "
                           "COALESCE(notes, ''), finished_ms IS NOT NULL FROM data_repairs ORDER BY id DESC LIMIT 1");
        s.step();
        return s.columnText(0) + "|" + std::to_string(s.columnInt64(1)) + "|" + std::to_string(s.columnInt64(2)) +
               "|" + std::to_string(s.columnInt64(3)) + "|" + std::to_string(s.columnInt64(4)) + "|" +
               s.columnText(5) + "|" + std::to_string(s.columnInt64(6));
    });
}

std::int64_t pairsWithStatus(test::RepairDatabase& db, const std::string& status) {
    return db.read([&](Connection& c) {
        return *c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_event_repair_pairs WHERE status = ?", status);
    });
}

class HistoricalDedupeRepairTest : public ::testing::Test {
protected:
    test::TempHome home;
};

// A batch bounded by time ends once its budget is spent, after at least one
// pair; the others stay pending for the next batch.
TEST_F(HistoricalDedupeRepairTest, BatchEndsWhenItsTimeBudgetIsSpent) {
    test::RepairDatabase db(legacyPairs(3));
    const auto spent = std::chrono::milliseconds(0);
    for (int i = 0; i < 2; ++i) {
        const auto result =
            db.write([&](Connection& c) { return WordEventHistoricalDedupeRepair::run(c, 42, 1000, spent); });
        EXPECT_EQ(result, (Result{1, 1, 0, 0, false, std::string("running")})) << "batch " << i;
    }
    const auto last = db.write([&](Connection& c) { return WordEventHistoricalDedupeRepair::run(c, 42, 1000, spent); });
    EXPECT_EQ(last, (Result{1, 1, 0, 0, true, std::string("complete_all_runnable_pairs")}));
    EXPECT_EQ(pairsWithStatus(db, "merged"), 3);
}

TEST_F(HistoricalDedupeRepairTest, MergesInBatchesOfTwentyFiveUntilComplete) {
    test::RepairDatabase db(legacyPairs(60));
    ASSERT_EQ(pairsWithStatus(db, "pending"), 60);

    // Batch by batch on the write connection: 25, 25, 10.
    const std::vector<Result> expected = {
        {25, 25, 0, 0, false, std::string("running")},
        {25, 25, 0, 0, false, std::string("running")},
        {10, 10, 0, 0, true, std::string("complete_all_runnable_pairs")},
        {0, 0, 0, 0, true, std::string("complete_all_runnable_pairs")},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto result = db.write([](Connection& c) { return WordEventHistoricalDedupeRepair::run(c, 42, 25); });
        EXPECT_EQ(result, expected[i]) << "batch " << i;
        if (i == 0) {
            EXPECT_EQ(pairsWithStatus(db, "merged"), 25);
        }
    }
    EXPECT_EQ(runRow(db), "complete_all_runnable_pairs|60|60|0|0|runtime repair completed all runnable pairs|1");

    // The legacy rows keep their identity and take the companion's classification.
    const auto merged = db.read([](Connection& c) {
        return fetchRecords<WordEvent>(c, "SELECT * FROM word_events ORDER BY id");
    });
    ASSERT_EQ(merged.size(), 60u);
    for (const auto& word : merged) {
        EXPECT_EQ(word.eventSource, "legacy");
        EXPECT_EQ(word.errorTypes, "[\"transposition\"]");
        EXPECT_EQ(word.errorKeys, "[\"r\"]");  // a NULL companion value keeps the legacy one
        EXPECT_EQ(word.classifiedAtMs, 1'700'000'100'000);
    }
}

TEST_F(HistoricalDedupeRepairTest, RunnerSumsTheBatchesAndLogs) {
    test::RepairDatabase db(legacyPairs(60));
    auto sweep = makeSweep(db);
    EXPECT_EQ(sweep.runHistoricalDedupeRepair(), (Result{60, 60, 0, 0, true, std::string("complete_all_runnable_pairs")}));
    const auto lines = AppLog::recentLines(20);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("event_l158 updated_count=60 merged_count=60 skipped_count=0 failed_count=0") !=
               std::string::npos;
    }));
    // A finished run: one batch, nothing written.
    EXPECT_EQ(sweep.runHistoricalDedupeRepair(), (Result{0, 0, 0, 0, true, std::string("complete_all_runnable_pairs")}));
}

TEST_F(HistoricalDedupeRepairTest, FailedAndMissingPairsAndTheirStatuses) {
    test::RepairDatabase db(legacyPairs(3));
    const auto ids = db.read([](Connection& c) {
        return c.fetchColumn<std::int64_t>("SELECT legacy_id FROM word_event_repair_pairs ORDER BY legacy_id");
    });
    const auto companion = db.read([&](Connection& c) {
        return *c.fetchOne<std::int64_t>("SELECT pipeline_id FROM word_event_repair_pairs WHERE legacy_id = ?", ids[1]);
    });
    // After the freeze: a companion gains a replay row; another pair's legacy row goes.
    db.write([&](Connection& c) {
        KeystrokeReplay replay;
        replay.wordEventId = companion;
        replay.keystrokeSequence = "[]";
        insertRecord(c, replay);
        c.run("DELETE FROM word_events WHERE id = ?", ids[2]);
    });
    auto sweep = makeSweep(db);
    EXPECT_EQ(sweep.runHistoricalDedupeRepair(), (Result{3, 1, 1, 1, true, std::string("requires_review")}));
    EXPECT_EQ(runRow(db), "requires_review|1|1|1|1|runtime repair completed with failed pairs|1");
    EXPECT_EQ(pairsWithStatus(db, "failed"), 1);
    EXPECT_EQ(pairsWithStatus(db, "skipped_missing"), 1);
    // The failed pair's rows are untouched.
    const auto legacy = db.word(ids[1]);
    ASSERT_TRUE(legacy);
    EXPECT_FALSE(legacy->errorTypes);
    EXPECT_TRUE(db.word(companion));
    // A run that requires review stays so.
    EXPECT_EQ(sweep.runHistoricalDedupeRepair(), (Result{0, 0, 0, 0, true, std::string("requires_review")}));
}

TEST_F(HistoricalDedupeRepairTest, KillSwitchAndMissingTables) {
    test::RepairDatabase db(legacyPairs(2));
    db.fixture.preferences.set(ClassificationRepairSweep::kDedupeKillSwitch, true);
    auto sweep = makeSweep(db);
    EXPECT_EQ(sweep.runHistoricalDedupeRepair(), (Result{0, 0, 0, 0, false, std::string("disabled")}));
    EXPECT_EQ(pairsWithStatus(db, "pending"), 2);

    Connection bare(":memory:", Connection::OpenMode::readWriteCreate);
    EXPECT_EQ(WordEventHistoricalDedupeRepair::run(bare, 1, 25), Result{});
}

TEST_F(HistoricalDedupeRepairTest, FollowUpRescoreIsOwedAfterMergesUntilMarked) {
    test::RepairDatabase db(legacyPairs(2));
    auto sweep = makeSweep(db);
    EXPECT_FALSE(sweep.isFollowUpRescoreOwed());  // the run is not complete yet
    sweep.runHistoricalDedupeRepair();
    EXPECT_TRUE(sweep.isFollowUpRescoreOwed());
    const auto partitions = db.read([](Connection& c) { return ClassificationRepairSweep::followUpRescorePartitions(c); });
    ASSERT_EQ(partitions.size(), 1u);
    EXPECT_EQ(partitions[0], (std::pair<std::string, std::string>{"2023-11-14", "us"}));
    sweep.markFollowUpRescoreDone();
    EXPECT_FALSE(sweep.isFollowUpRescoreOwed());
}

TEST_F(HistoricalDedupeRepairTest, FollowUpPartitionsReadInIdStepsMatchOneRead) {
    test::RepairDatabase db(legacyPairs(3));
    // Excluded rows on other days and sources, after the pairs (whose legacy
    // rows are not excluded).
    db.write([](Connection& c) {
        const auto word = [&](std::int64_t timestamp, const char* source, const char* eventSource) {
            c.run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                  "was_corrected, was_misspelled, is_real_word, event_source) "
                  "VALUES (?1, CASE ?3 WHEN 'drill' THEN 'com.tarnwick.drill' ELSE 'com.a' END, ?2, 'a', 'a', 0, 0, 1, ?3)",
                  timestamp, source, eventSource);
        };
        word(1'700'100'000'000, "de", "drill");
        word(1'700'200'000'000, "us", "synthetic_model");
        word(1'700'300'000'000, "fr", "drill");
    });
    auto sweep = makeSweep(db);
    sweep.runHistoricalDedupeRepair();
    auto whole = db.read([](Connection& c) { return ClassificationRepairSweep::followUpRescorePartitions(c); });
    std::sort(whole.begin(), whole.end());  // one read promises no order; the stepped one is sorted
    const std::vector<std::pair<std::string, std::string>> expected{
        {"2023-11-14", "us"}, {"2023-11-16", "de"}, {"2023-11-17", "us"}, {"2023-11-18", "fr"}};
    EXPECT_EQ(whole, expected);
    for (const std::int64_t span : {1, 3, 1000}) {
        EXPECT_EQ(ClassificationRepairSweep::followUpRescorePartitions(*db.manager, span), expected) << span;
    }
}

TEST_F(HistoricalDedupeRepairTest, TheFollowUpRescoresTheNamedPartitionsAndStaysOwedWhileSwitchedOff) {
    test::RepairDatabase db(legacyPairs(2));
    auto sweep = makeSweep(db);
    sweep.runHistoricalDedupeRepair();
    ReScoreEngine::Dependencies deps;
    deps.database = db.manager;
    deps.preferences = &db.fixture.preferences;
    ReScoreEngine engine(std::move(deps));
    const auto audits = [&] {
        return db.read([](Connection& c) {
            return c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_audit").value_or(-1);
        });
    };

    db.fixture.preferences.set(ReScoreEngine::kKillSwitchKey, true);
    TarnwickApp::runHistoricalRepairFollowUp(sweep, *db.manager, engine);
    EXPECT_TRUE(sweep.isFollowUpRescoreOwed());
    EXPECT_EQ(audits(), 0);

    db.fixture.preferences.set(ReScoreEngine::kKillSwitchKey, false);
    TarnwickApp::runHistoricalRepairFollowUp(sweep, *db.manager, engine);
    engine.awaitDetachedWork();
    EXPECT_FALSE(sweep.isFollowUpRescoreOwed());
    EXPECT_EQ(audits(), 1);
    EXPECT_EQ(db.read([](Connection& c) {
                  return c.fetchOne<std::string>("SELECT state FROM daily_stats_rescore_state").value_or("");
              }),
              "idle");
}

TEST_F(HistoricalDedupeRepairTest, NoFollowUpWithoutMergesOrExcludedRows) {
    test::RepairDatabase db;
    auto sweep = makeSweep(db);
    sweep.runHistoricalDedupeRepair();
    EXPECT_FALSE(sweep.isFollowUpRescoreOwed());
}

}  // namespace
}  // namespace tarnwick
