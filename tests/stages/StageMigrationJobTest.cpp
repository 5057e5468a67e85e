#include <gtest/gtest.h>

#include "tests/support/StageTestSupport.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/records/SettingsRecords.hpp"
#include "stages/StageMigrationJob.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

using test::kStageDay;
using test::kStageHour;
using test::kStageMinute;

// The log ring as the running test found it (earlier tests may have filled it).
std::optional<test::LogRingMark> migrationLogMark;

int countLines(const std::string& needle) {
    int count = 0;
    for (const auto& line : migrationLogMark->linesSince()) count += line.find(needle) != std::string::npos;
    return count;
}

class StageMigrationJobTest : public ::testing::Test {
protected:
    void SetUp() override { migrationLogMark.emplace(); }
    StageMigrationJob makeJob() { return StageMigrationJob(db.manager, RegimeSignalThresholds::current(), &db.store); }
    std::optional<ClassifierVersionState> versionState() {
        return db.read([](Connection& c) { return fetchRecordByKey<ClassifierVersionState>(c, std::int64_t{1}); });
    }
    void setVersion(std::int64_t version) {
        db.write([&](Connection& c) { writeClassifierVersionState(c, {1, version, 5}); });
    }

    test::TempHome home;
    test::StageDatabase db;
};

TEST_F(StageMigrationJobTest, EmptyHistoryRecordsTheVersionOnce) {
    makeJob().run();
    EXPECT_EQ(db.snapshotCount(), 0);
    EXPECT_FALSE(db.currentSnapshotId());
    const auto state = versionState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->lastMigratedVersion, 4);
    EXPECT_GT(state->lastMigrationAt, 0);

    const int starts = countLines("stage_migration_starting_version");
    makeJob().run();
    EXPECT_EQ(countLines("stage_migration_starting_version"), starts);
}

TEST_F(StageMigrationJobTest, RunsForAnyOtherStoredVersion) {
    for (std::int64_t version : {3, 5}) {
        setVersion(version);
        makeJob().run();
        EXPECT_EQ(versionState()->lastMigratedVersion, 4) << version;
    }
}

TEST_F(StageMigrationJobTest, ReplaysEachSessionAsOfItsEnd) {
    const std::int64_t end = 1'750'000'000'000;
    const auto sessions = db.addTypingHistory(end, 12, 72);
    makeJob().run();
    // The first nine find fewer than ten sessions up to their end.
    EXPECT_EQ(db.snapshotCount(), 3);
    const auto current = db.read([](Connection& c) {
        return fetchRecord<StageSnapshot>(c, "SELECT s.* FROM stage_snapshots s JOIN current_stage c "
                                             "ON c.snapshot_id = s.id");
    });
    ASSERT_TRUE(current);
    EXPECT_EQ(current->dialWindowSessions, 12);
    EXPECT_EQ(current->stage, 70);
    ASSERT_TRUE(db.store.classification());
    EXPECT_EQ(db.store.classification()->inputFingerprint, current->inputFingerprint);

    // A rerun after a version change adds no duplicate of unchanged inputs.
    setVersion(3);
    makeJob().run();
    EXPECT_EQ(db.snapshotCount(), 3);
}

TEST_F(StageMigrationJobTest, ProgressIsLoggedAtTheTotal) {
    db.write([](Connection& c) {
        for (int i = 0; i < 250; ++i) {
            FocusSession session;
            session.startTime = 1'700'000'000'000 + i * kStageHour;
            session.endTime = session.startTime + kStageMinute;
            session.totalWords = 1;
            insertRecord(c, session);
        }
    });
    const int before = countLines("stage_migration_progress");
    const int completedBefore = countLines("stage_migration_completed_sessions_version");
    makeJob().run();
    EXPECT_EQ(countLines("stage_migration_progress") - before, 1);
    EXPECT_EQ(countLines("stage_migration_completed_sessions_version") - completedBefore, 1);
}

TEST_F(StageMigrationJobTest, AFailedBatchKeepsEarlierBatchesAndRecordsNoVersion) {
    // 300 closed sessions in one window; replays from the tenth on store a snapshot.
    const std::int64_t end = 1'750'000'000'000;
    db.write([&](Connection& c) {
        for (int i = 0; i < 300; ++i) {
            FocusSession session;
            session.startTime = end - 13 * kStageDay + i * 3 * kStageMinute;
            session.endTime = session.startTime + 2 * kStageMinute;
            session.totalWords = 20;
            insertRecord(c, session);
        }
    });
    for (int i = 0; i < 8; ++i) db.addBurst(end - 13 * kStageDay + i * kStageMinute, 60);
    // Fault injection: the 241st snapshot cannot be stored.
    db.write([](Connection& c) {
        c.execute("CREATE TRIGGER fail_third_batch BEFORE INSERT ON stage_snapshots "
                  "WHEN (SELECT COUNT(*) FROM stage_snapshots) >= 240 "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    });
    StageMigrationJob job = makeJob();
    job.setWriterHold(std::chrono::milliseconds(0));  // one session a batch
    EXPECT_THROW(job.run(), DatabaseError);
    EXPECT_EQ(db.snapshotCount(), 240);  // every batch before the failing one
    EXPECT_FALSE(versionState());
    EXPECT_FALSE(db.currentSnapshotId());

    db.write([](Connection& c) { c.execute("DROP TRIGGER fail_third_batch"); });
    const auto progressKey = std::string(StageMigrationJob::kProgressSettingPrefix) + "4";
    const auto progress = [&] { return db.read([&](Connection& c) { return fetchSettingValue(c, progressKey); }); };
    EXPECT_TRUE(progress());
    // The next run goes on after the last stored batch: the sessions replayed
    // before are not replayed again (their snapshots, removed here, stay gone).
    db.write([](Connection& c) { c.execute("DELETE FROM stage_snapshots"); });
    makeJob().run();
    EXPECT_EQ(db.snapshotCount(), 300 - 9 - 240);
    EXPECT_EQ(versionState()->lastMigratedVersion, 4);
    EXPECT_FALSE(progress());
}

}  // namespace
}  // namespace tarnwick
