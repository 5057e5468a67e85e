#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "models/queries/KeystrokeReplayRetention.hpp"
#include "models/queries/StatisticsBatchQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick::test {
namespace {

class QueryDailyWordOutcomeTest : public ::testing::Test {
protected:
    std::string day(const std::string& date = "2026-12-16") {
        return database.row("SELECT total_words, correct_words, total_corrections, current_streak, longest_streak, "
                            "accuracy_pct, total_keystrokes, misspelled_words, avg_wpm, substitution_count, "
                            "doubled_key_count FROM daily_stats WHERE date = '" + date + "' AND input_source_id = 'us'");
    }
    RecordDatabase database;
};

TEST_F(QueryDailyWordOutcomeTest, StreaksAccuracyAndCountersFollowEachWord) {
    statistics_batch_queries::recordDailyWordOutcome("2026-12-16", "us", true, std::nullopt, database.db());
    EXPECT_EQ(day(), "1|0|1|0|0|0.0|0|0|NULL|NULL|NULL");
    statistics_batch_queries::recordDailyWordOutcome("2026-12-16", "us", false, std::nullopt, database.db());
    EXPECT_EQ(day(), "2|1|1|1|1|50.0|0|0|NULL|NULL|NULL");
    statistics_batch_queries::recordDailyWordOutcome("2026-12-16", "us", false, std::nullopt, database.db());
    statistics_batch_queries::recordDailyWordOutcome(
        "2026-12-16", "us", true, std::vector<std::string>{"substitution", "abandonment", "substitution"},
        database.db());
    EXPECT_EQ(day(), "4|2|2|0|2|50.0|0|0|NULL|2|NULL");

    statistics_batch_queries::recordDailyWordOutcome("2026-12-17", "us", false, std::vector<std::string>{"doubledKey"},
                                                     database.db());
    EXPECT_EQ(day("2026-12-17"), "1|1|0|1|1|100.0|0|0|NULL|NULL|1");
}

TEST_F(QueryDailyWordOutcomeTest, ReplayInsertFollowsThePreferenceAndRunsTheCleanUp) {
    TempHome home;
    WordEvent old;
    old.timestamp = 1'000;  // decades old: its replay is past retention
    old.firstAttempt = old.finalWord = "old";
    old.eventSource = "passive";
    old.attemptId = "a-old";
    old = word_event_insert_queries::insertWordEvent(old, database.db());
    KeystrokeReplay stale{std::nullopt, *old.id, "[]", "[]"};
    insertRecord(database.db(), stale);
    Setting lastCleanUp{keystroke_replay_retention::kReplayRetentionSettingKey, "0"};  // long due
    saveRecord(database.db(), lastCleanUp);

    auto& preferences = Preferences::standard();
    preferences.set(statistics_batch_queries::kReplayPersistenceEnabledKey, false);
    KeystrokeReplay replay{std::nullopt, *old.id, R"([{"key":"o","keycode":31,"ts":1,"bs":false}])", "[]"};
    statistics_batch_queries::insertKeystrokeReplay(replay, database.db());
    EXPECT_FALSE(replay.id);
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM keystroke_replay"), "1");  // no clean-up either

    // Not a Boolean: stored as off, the side that keeps no replay.
    preferences.set(statistics_batch_queries::kReplayPersistenceEnabledKey, "not a Boolean");
    statistics_batch_queries::insertKeystrokeReplay(replay, database.db());
    EXPECT_FALSE(replay.id);
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM keystroke_replay"), "1");

    preferences.set(statistics_batch_queries::kReplayPersistenceEnabledKey, true);
    statistics_batch_queries::insertKeystrokeReplay(replay, database.db());
    ASSERT_TRUE(replay.id);
    // The clean-up ran first and took the stale row; the new one is kept.
    EXPECT_EQ(database.rows("SELECT id, keystroke_sequence FROM keystroke_replay"),
              std::to_string(*replay.id) + "|" + replay.keystrokeSequence + "\n");
    preferences.remove(statistics_batch_queries::kReplayPersistenceEnabledKey);
}

}  // namespace
}  // namespace tarnwick::test
