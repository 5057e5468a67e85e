#include <gtest/gtest.h>

#include "rescoring/ReScoreEngine.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using Lease = ReScoreEngine::RescoreLockLease;
constexpr const char* kLock = ReScoreEngine::kCanonicalRescoreLockName;

class ReScoreLeaseTest : public ::testing::Test {
protected:
    template <typename F>
    auto write(F&& body) {
        return db.write(std::forward<F>(body));
    }
    CanonicalRescoreError::Code failure(const std::function<void(Connection&)>& body) {
        try {
            write(body);
        } catch (const CanonicalRescoreError& error) {
            return error.code();
        }
        ADD_FAILURE() << "no error";
        return CanonicalRescoreError::Code::stage2NotComplete;
    }
    std::int64_t count(const std::string& query) {
        return db.read([&](Connection& c) { return c.fetchOne<std::int64_t>(query).value_or(-1); });
    }

    test::InsightDatabase db;
};

TEST_F(ReScoreLeaseTest, ALiveLeaseExcludesAndAStaleOneIsTakenOverWithTheNextGeneration) {
    const Lease first = write([](Connection& c) { return ReScoreEngine::acquireRescoreLock(c, kLock, "A", 1'000); });
    EXPECT_EQ(first, (Lease{"A", 1}));
    EXPECT_EQ(failure([](Connection& c) { ReScoreEngine::acquireRescoreLock(c, kLock, "B", 61'000); }),
              CanonicalRescoreError::Code::lockUnavailable);
    const Lease second = write([](Connection& c) { return ReScoreEngine::acquireRescoreLock(c, kLock, "B", 61'001); });
    EXPECT_EQ(second, (Lease{"B", 2}));

    // The old holder's heartbeat and verified writes now fail and change nothing.
    EXPECT_EQ(failure([&](Connection& c) { ReScoreEngine::heartbeatRescoreLock(c, kLock, first, 62'000); }),
              CanonicalRescoreError::Code::lockLost);
    EXPECT_EQ(count("SELECT heartbeat_ms FROM daily_stats_rescore_lock"), 61'001);
    EXPECT_EQ(failure([&](Connection& c) {
                  ReScoreEngine::withVerifiedRescoreLease(c, kLock, first, [](Connection& inner) {
                      inner.execute("INSERT INTO settings (key, value) VALUES ('body', '1')");
                  });
              }),
              CanonicalRescoreError::Code::lockLost);
    // A body that gives the lease up itself is rolled back.
    EXPECT_EQ(failure([&](Connection& c) {
                  ReScoreEngine::withVerifiedRescoreLease(c, kLock, second, [&](Connection& inner) {
                      inner.execute("INSERT INTO settings (key, value) VALUES ('body', '1')");
                      ReScoreEngine::deleteRescoreLock(inner, kLock, second);
                  });
              }),
              CanonicalRescoreError::Code::lockLost);
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'body'"), 0);
    write([&](Connection& c) { ReScoreEngine::heartbeatRescoreLock(c, kLock, second, 63'000); });

    write([&](Connection& c) { ReScoreEngine::deleteRescoreLock(c, kLock, second); });
    EXPECT_EQ(write([](Connection& c) { return ReScoreEngine::acquireRescoreLock(c, kLock, "C", 64'000); }).generation,
              1);
}

TEST_F(ReScoreLeaseTest, StateWritesAreGuardedAndOnlyInFlightStatesAreRead) {
    const Lease lease = write([](Connection& c) { return ReScoreEngine::acquireRescoreLock(c, kLock, "A", 1'000); });
    ReScoreEngine::StateWrite running;
    running.state = "running";
    running.lockOwner = lease.owner;
    running.lockGeneration = lease.generation;
    running.pendingPartitionsJSON = pendingPartitionsJson({{"2026-01-02", "us"}, {"2026-01-01", "us"}, {"2026-01-03", ""}});
    write([&](Connection& c) { ReScoreEngine::writeRescoreState(c, running, 2'000); });
    const auto pending = db.read([](Connection& c) {
        return ReScoreEngine::readPendingCanonicalRescoreState(c, ReScoreEngine::kCanonicalRescoreRepairVersion);
    });
    ASSERT_TRUE(pending);
    EXPECT_EQ(*pending->pendingPartitionsJSON,
              R"([{"date":"2026-01-03","inputSourceId":""},{"date":"2026-01-01","inputSourceId":"us"},)"
              R"({"date":"2026-01-02","inputSourceId":"us"}])");
    EXPECT_EQ(parsePendingPartitionsJson(*pending->pendingPartitionsJSON).size(), 3u);
    EXPECT_THROW(parsePendingPartitionsJson(R"([{"date":"2026-01-03"}])"), CanonicalRescoreError);

    // After a takeover the old holder's write is dropped and the row keeps its values.
    write([](Connection& c) { ReScoreEngine::acquireRescoreLock(c, kLock, "B", 70'000); });
    ReScoreEngine::StateWrite idle = running;
    idle.state = "idle";
    write([&](Connection& c) { ReScoreEngine::writeRescoreState(c, idle, 71'000); });
    EXPECT_EQ(count("SELECT updated_ms FROM daily_stats_rescore_state"), 2'000);

    // A mismatched generation skips the review transition; the matching one clears the lock.
    write([&](Connection& c) { ReScoreEngine::markRescoreRequiresReview(c, 1, 7, std::string("A"), 72'000); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM daily_stats_rescore_state WHERE state = 'running'"), 1);
    write([&](Connection& c) { ReScoreEngine::markRescoreRequiresReview(c, 1, 1, std::string("A"), 73'000); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM daily_stats_rescore_state WHERE state = 'requires_review' AND "
                    "lock_owner IS NULL AND lock_generation IS NULL"),
              1);
    EXPECT_FALSE(db.read([](Connection& c) { return ReScoreEngine::readPendingCanonicalRescoreState(c, 1); }));

    // An unguarded write is never dropped.
    ReScoreEngine::StateWrite unguarded;
    unguarded.state = "draining_streak";
    write([&](Connection& c) { ReScoreEngine::writeRescoreState(c, unguarded, 74'000); });
    EXPECT_EQ(db.read([](Connection& c) { return ReScoreEngine::readPendingCanonicalRescoreState(c, 1); })->state,
              "draining_streak");
}

}  // namespace
}  // namespace tarnwick
