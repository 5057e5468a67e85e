#include <gtest/gtest.h>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/KeystrokeReplayRetention.hpp"
#include "models/queries/TypingBurstQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

TEST(QueryTypingBurstTest, StoresEachBurstAsANewRowAndReleasesItsCountOnFailure) {
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);

    TypingBurst burst;
    burst.date = "2024-03-01";
    burst.startTs = 1000;
    burst.endTs = 5000;
    burst.charCount = 0;
    burst.wpm = 50;
    burst.inputSourceId = "X";
    burst.id = 77;  // ignored: the database assigns the id
    typing_burst_queries::insertTypingBurst(*manager, burst);
    typing_burst_queries::insertTypingBurst(*manager, burst);
    EXPECT_EQ(burst.id, std::optional<std::int64_t>(77));
    const auto rows = manager->requireReader()->read([](Connection& db) {
        return fetchRecords<TypingBurst>(db, "SELECT * FROM typing_bursts ORDER BY id");
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].id, rows[1].id);
    EXPECT_EQ(rows[0].charCount, 0);
    EXPECT_EQ(rows[1].wpm, 50);

    manager->requireWriter()->write([](Connection& db) {
        db.execute("CREATE TRIGGER refuse_bursts BEFORE INSERT ON typing_bursts BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    EXPECT_THROW(typing_burst_queries::insertTypingBurst(*manager, burst), DatabaseError);
    EXPECT_EQ(manager->activeAsyncOperationCount(), 0);

    manager->shutdown();
    try {
        typing_burst_queries::insertTypingBurst(*manager, burst);
        ADD_FAILURE();
    } catch (const DatabaseError& error) {
        EXPECT_EQ(std::string(error.message()), "Database unavailable (state: closed).");
    }
}

class QueryReplayRetentionTest : public ::testing::Test {
protected:
    static constexpr std::int64_t kDay = 86'400'000;
    static constexpr std::int64_t kNow = 100 * kDay;
    // The schema seeds the stamp with the time of migration; these start without one.
    void SetUp() override { db().execute("DELETE FROM settings WHERE key = 'replay_retention_last_cleanup_ms'"); }
    Connection& db() { return database_.db(); }

    std::int64_t replayOfWordAt(std::int64_t timestamp) {
        WordEvent event;
        event.timestamp = timestamp;
        event.appBundleId = "com.example";
        event.firstAttempt = event.finalWord = "hello";
        event.isRealWord = 1;
        event.wasCorrected = true;
        const auto stored = word_event_insert_queries::insertWordEvent(event, db());
        KeystrokeReplay replay;
        replay.wordEventId = *stored.id;
        replay.keystrokeSequence = "[]";
        insertRecord(db(), replay);
        return *stored.id;
    }
    std::int64_t replays() { return *db().fetchOne<std::int64_t>("SELECT COUNT(*) FROM keystroke_replay"); }
    std::optional<std::string> stamp() {
        auto s = fetchRecordByKey<Setting>(db(), std::string("replay_retention_last_cleanup_ms"));
        return s ? std::optional(s->value) : std::nullopt;
    }

    test::RecordDatabase database_;
};

TEST_F(QueryReplayRetentionTest, PrunesOlderThanThirtyDaysAtMostDaily) {
    const auto cutoff = kNow - keystroke_replay_retention::kReplayRetentionMs;
    replayOfWordAt(cutoff);      // exactly 30 days: stays
    replayOfWordAt(cutoff - 1);  // older: goes
    replayOfWordAt(kNow);
    EXPECT_EQ(keystroke_replay_retention::pruneKeystrokeReplayIfDue(kNow, db()), 1);
    EXPECT_EQ(replays(), 2);
    EXPECT_EQ(stamp(), std::to_string(kNow));

    replayOfWordAt(cutoff - 5);
    EXPECT_EQ(keystroke_replay_retention::pruneKeystrokeReplayIfDue(kNow + kDay - 1, db()), 0);
    EXPECT_EQ(stamp(), std::to_string(kNow));
    EXPECT_EQ(keystroke_replay_retention::pruneKeystrokeReplayIfDue(kNow + kDay, db()), 2);
    EXPECT_EQ(stamp(), std::to_string(kNow + kDay));
}

TEST_F(QueryReplayRetentionTest, UnreadableStampLetsThePassRun) {
    for (const char* value : {"", "soon", "12ms", "99999999999999999999999", "-"}) {
        SCOPED_TRACE(value);
        Setting setting{"replay_retention_last_cleanup_ms", value};
        saveRecord(db(), setting);
        EXPECT_EQ(keystroke_replay_retention::pruneKeystrokeReplayIfDue(kNow, db()), 0);
        EXPECT_EQ(stamp(), std::to_string(kNow));
    }
    Setting signedStamp{"replay_retention_last_cleanup_ms", "+" + std::to_string(kNow)};
    saveRecord(db(), signedStamp);
    keystroke_replay_retention::pruneKeystrokeReplayIfDue(kNow + 1, db());
    EXPECT_EQ(stamp(), "+" + std::to_string(kNow));  // not due
}

TEST_F(QueryReplayRetentionTest, PurgeRemovesEveryReplayIncludingOrphans) {
    EXPECT_EQ(keystroke_replay_retention::deleteAllKeystrokeReplay(db()), 0);
    replayOfWordAt(kNow);
    db().execute("PRAGMA foreign_keys = OFF");
    db().execute("INSERT INTO keystroke_replay (word_event_id, keystroke_sequence) VALUES (9999, '[]')");
    EXPECT_EQ(keystroke_replay_retention::deleteKeystrokeReplayBefore(kNow + 1, db()), 1);  // the orphan is not aged
    EXPECT_EQ(replays(), 1);
    EXPECT_EQ(keystroke_replay_retention::deleteAllKeystrokeReplay(db()), 1);
    EXPECT_EQ(replays(), 0);
}

}  // namespace
}  // namespace tarnwick
