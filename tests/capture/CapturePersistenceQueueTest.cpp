#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/CapturePersistenceQueue.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/DatabaseTestSupport.hpp"
#include "tests/support/ManagerTestSupport.hpp"

namespace tarnwick::test {
namespace {

using QueueSignal = CapturePersistenceDatabaseSignal;
using namespace std::chrono_literals;

// A latch the fake database waits on: writes or checks hang until it opens.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        entered_ += 1;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    bool waitUntilEntered(int count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return entered_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int entered_ = 0;
};

struct OverloadChange {
    bool isOverloaded = false;
    CapturePersistenceQueueSnapshot snapshot;
};

class CapturePersistenceQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<CapturePersistenceQueue> makeQueue(CapturePersistenceQueue::Options options = {}) {
        if (!options.databaseHealthCheck) {
            options.databaseHealthCheck = [this] {
                healthChecks += 1;
                return databaseAnswers.load();
            };
        }
        if (!options.attributionCheck) {
            options.attributionCheck = [this] {
                attributionChecks += 1;
                return true;
            };
        }
        options.onOverloadChanged = [this](bool overloaded, const CapturePersistenceQueueSnapshot& snapshot) {
            changes.push({overloaded, snapshot});
        };
        options.onInsightDeltaThreshold = [this] { insightCallbacks += 1; };
        return CapturePersistenceQueue::create(std::move(options));
    }

    static CapturePersistenceQueue::Operation answering(QueueSignal signal) {
        return [signal] { return signal; };
    }
    CapturePersistenceQueue::Operation gated(Gate& gate) {
        return [&gate] {
            gate.pass();
            return QueueSignal::healthy;
        };
    }
    static CapturePersistenceQueue::Completion into(Inbox<QueueSignal>& inbox) {
        return [&inbox](QueueSignal signal) { inbox.push(signal); };
    }

    // Waits until the worker has finished everything.
    static void waitIdle(CapturePersistenceQueue& queue) { ASSERT_TRUE(queue.drain(10s, 1ms)); }

    TempHome home;
    std::atomic<int> healthChecks{0};
    std::atomic<bool> databaseAnswers{true};
    std::atomic<int> attributionChecks{0};
    std::atomic<int> insightCallbacks{0};
    Inbox<OverloadChange> changes;
};

TEST_F(CapturePersistenceQueueTest, BoundsTurnOverloadOnAndRecoveryWaitsForTheLowWaterMark) {
    auto queue = makeQueue();
    Gate database;  // a database slowed to a halt
    ASSERT_TRUE(queue->enqueueWordEventWrite(10, gated(database), {}));
    ASSERT_TRUE(database.waitUntilEntered());

    // 1 running + 190 queued: still below the high-water mark.
    for (int i = 0; i < 190; ++i) ASSERT_TRUE(queue->enqueueWordEventWrite(10, answering(QueueSignal::healthy), {}));
    EXPECT_FALSE(queue->snapshot().isOverloaded);
    // The write that brings the count to 192 is admitted and turns overload on.
    ASSERT_TRUE(queue->enqueueBurstWrite(10, answering(QueueSignal::healthy)));
    EXPECT_TRUE(queue->snapshot().isOverloaded);
    ASSERT_TRUE(changes.waitForCount(1));
    EXPECT_TRUE(changes.values()[0].isOverloaded);
    EXPECT_EQ(changes.values()[0].snapshot.pendingWrites, 192);

    // Overloaded with the database unconfirmed: bursts are shed, words still taken.
    EXPECT_FALSE(queue->enqueueBurstWrite(10, answering(QueueSignal::healthy)));
    for (int i = 0; i < 63; ++i) ASSERT_TRUE(queue->enqueueWordEventWrite(10, answering(QueueSignal::healthy), {}));
    EXPECT_EQ(queue->pendingWriteCount(), 255);
    EXPECT_TRUE(queue->enqueueWordEventWrite(10, answering(QueueSignal::healthy), {}));
    EXPECT_FALSE(queue->enqueueWordEventWrite(10, answering(QueueSignal::healthy), {}));

    auto full = queue->snapshot();
    EXPECT_EQ(full.pendingWrites, 256);
    EXPECT_EQ(full.capacity, 256);
    EXPECT_EQ(full.rejectedWordEvents, 1);
    EXPECT_EQ(full.rejectedBursts, 1);
    EXPECT_EQ(full.estimatedRetainedBytes, 2560);

    database.open();
    ASSERT_TRUE(changes.waitForCount(2));
    const auto recovered = changes.values()[1];
    EXPECT_FALSE(recovered.isOverloaded);
    EXPECT_EQ(recovered.snapshot.pendingWrites, 96);  // not 97
    waitIdle(*queue);
    EXPECT_EQ(queue->snapshot().estimatedRetainedBytes, 0);
    EXPECT_EQ(healthChecks.load(), 0);  // healthy completions confirmed the database
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(CapturePersistenceQueueTest, WordWritesAreRetriedOnceAndAFailedOneStartsTheProbe) {
    auto queue = makeQueue();
    Inbox<QueueSignal> completions;

    // First attempt fails, the retry succeeds.
    auto attempts = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(queue->enqueueWordEventWrite(
        0, [attempts] { return ++*attempts == 1 ? QueueSignal::unhealthy : QueueSignal::healthy; }, into(completions)));
    ASSERT_TRUE(completions.waitForCount(1));
    EXPECT_EQ(completions.values()[0], QueueSignal::healthy);
    EXPECT_EQ(queue->snapshot().wordRetryAttempts, 1);
    EXPECT_EQ(queue->snapshot().failedWordEvents, 0);
    EXPECT_FALSE(queue->snapshot().isOverloaded);

    // Both attempts fail: the database is marked unhealthy and words are
    // refused until a probe finds it answering again.
    databaseAnswers = false;
    ASSERT_TRUE(queue->enqueueWordEventWrite(0, answering(QueueSignal::unhealthy), into(completions)));
    ASSERT_TRUE(completions.waitForCount(2));
    EXPECT_EQ(completions.values()[1], QueueSignal::unhealthy);
    auto failed = queue->snapshot();
    EXPECT_EQ(failed.wordRetryAttempts, 2);
    EXPECT_EQ(failed.failedWordEvents, 1);
    EXPECT_TRUE(failed.isOverloaded);
    EXPECT_FALSE(queue->enqueueWordEventWrite(0, answering(QueueSignal::healthy), {}));
    EXPECT_FALSE(queue->enqueueBurstWrite(0, answering(QueueSignal::healthy)));

    // Probes keep failing every 0.1 s until the database answers.
    while (healthChecks.load() < 2) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(queue->snapshot().isOverloaded);
    databaseAnswers = true;
    ASSERT_TRUE(changes.waitForCount(2));
    EXPECT_FALSE(changes.values()[1].isOverloaded);
    EXPECT_EQ(queue->databaseHealthState(), CapturePersistenceQueue::DatabaseHealthState::healthy);
    EXPECT_TRUE(queue->enqueueWordEventWrite(0, answering(QueueSignal::healthy), into(completions)));
    ASSERT_TRUE(completions.waitForCount(3));
}

// Word writes that wait together run in one shared transaction; completions
// (what reports a word durable) come only after its commit, in queue order. A
// word that failed inside is retried alone; a batch that did not commit is
// written again word by word.
TEST_F(CapturePersistenceQueueTest, QueuedWordWritesShareOneTransactionAndCompleteAfterItsCommit) {
    std::mutex logMutex;
    std::vector<std::string> log;
    const auto note = [&](std::string entry) {
        std::lock_guard lock(logMutex);
        log.push_back(std::move(entry));
    };
    const auto taken = [&] {
        std::lock_guard lock(logMutex);
        return std::exchange(log, {});
    };
    std::atomic<bool> commitFails{false};
    CapturePersistenceQueue::Options options;
    options.wordBatchTransaction = [&](const std::function<void()>& body) {
        note("begin");
        body();
        if (commitFails) {
            note("rollback");
            throw std::runtime_error("disk I/O error");
        }
        note("commit");
    };
    auto queue = makeQueue(std::move(options));

    const auto runBatchBehind = [&](const std::function<QueueSignal(int word, int attempt)>& answer) {
        Gate database;
        ASSERT_TRUE(queue->enqueueWordEventWrite(0, gated(database), {}));
        ASSERT_TRUE(database.waitUntilEntered());
        for (int word = 1; word <= 3; ++word) {
            auto attempts = std::make_shared<int>(0);
            ASSERT_TRUE(queue->enqueueWordEventWrite(
                0,
                [&, word, attempts] {
                    const int attempt = ++*attempts;
                    note("write " + std::to_string(word));
                    return answer(word, attempt);
                },
                [&, word](QueueSignal signal) {
                    note("done " + std::to_string(word) + (signal == QueueSignal::healthy ? " healthy" : " failed"));
                }));
        }
        ASSERT_TRUE(queue->enqueueBurstWrite(0, [&] {
            note("burst");
            return QueueSignal::healthy;
        }));
        EXPECT_EQ(queue->pendingWriteCount(), 5);
        taken();
        database.open();
        waitIdle(*queue);
    };

    runBatchBehind([](int word, int attempt) {
        return word == 2 && attempt == 1 ? QueueSignal::unhealthy : QueueSignal::healthy;
    });
    EXPECT_EQ(taken(), (std::vector<std::string>{"begin", "write 1", "write 2", "write 3", "commit", "done 1 healthy",
                                                 "write 2", "done 2 healthy", "done 3 healthy", "burst"}));
    EXPECT_EQ(queue->snapshot().wordRetryAttempts, 1);

    commitFails = true;
    runBatchBehind([](int, int) { return QueueSignal::healthy; });
    EXPECT_EQ(taken(), (std::vector<std::string>{"begin", "write 1", "write 2", "write 3", "rollback", "write 1",
                                                 "done 1 healthy", "write 2", "done 2 healthy", "write 3",
                                                 "done 3 healthy", "burst"}));
    const auto after = queue->snapshot();
    EXPECT_EQ(after.failedWordEvents, 0);
    EXPECT_EQ(after.pendingWrites, 0);
    EXPECT_FALSE(after.isOverloaded);
}

TEST_F(CapturePersistenceQueueTest, AHungHealthCheckTimesOutAndNoSecondProbeStartsUntilItReturns) {
    Gate hungCheck;
    CapturePersistenceQueue::Options options;
    options.healthCheckTimeout = 50ms;
    options.databaseHealthCheck = [&] {
        if (++healthChecks == 1) hungCheck.pass();
        return true;
    };
    auto queue = makeQueue(std::move(options));
    ASSERT_TRUE(queue->enqueueBurstWrite(0, answering(QueueSignal::unhealthy)));
    ASSERT_TRUE(hungCheck.waitUntilEntered());

    // The check timed out; long past that and several retry intervals: still one check.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (queue->databaseHealthState() != CapturePersistenceQueue::DatabaseHealthState::unhealthy &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(300ms);  // no second probe may start: no state to await
    EXPECT_EQ(queue->databaseHealthState(), CapturePersistenceQueue::DatabaseHealthState::unhealthy);
    EXPECT_EQ(healthChecks.load(), 1);
    EXPECT_FALSE(queue->enqueueWordEventWrite(0, answering(QueueSignal::healthy), {}));
    EXPECT_TRUE(queue->snapshot().isOverloaded);

    // The hung check returns (its answer lost the race); a new probe follows.
    hungCheck.open();
    ASSERT_TRUE(changes.waitForCount(2));
    EXPECT_FALSE(changes.values()[1].isOverloaded);
    EXPECT_EQ(healthChecks.load(), 2);
    EXPECT_EQ(queue->snapshot().rejectedWordEvents, 1);
}

TEST_F(CapturePersistenceQueueTest, HealthyWordWritesDriveAttributionAndInsightChecks) {
    auto queue = makeQueue();
    // Writes that say nothing about the database advance nothing.
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(queue->enqueueWordEventWrite(0, answering(QueueSignal::none), {}));
    waitIdle(*queue);
    EXPECT_EQ(attributionChecks.load(), 0);

    for (int i = 0; i < 99; ++i) ASSERT_TRUE(queue->enqueueWordEventWrite(0, answering(QueueSignal::healthy), {}));
    waitIdle(*queue);
    EXPECT_EQ(attributionChecks.load(), 0);
    ASSERT_TRUE(queue->enqueueWordEventWrite(0, answering(QueueSignal::healthy), {}));
    waitIdle(*queue);
    EXPECT_EQ(attributionChecks.load(), 1);
    EXPECT_EQ(insightCallbacks.load(), 0);

    for (int i = 0; i < 150; ++i) ASSERT_TRUE(queue->enqueueWordEventWrite(0, answering(QueueSignal::healthy), {}));
    waitIdle(*queue);
    EXPECT_EQ(insightCallbacks.load(), 1);
    EXPECT_EQ(attributionChecks.load(), 2);
    EXPECT_EQ(queue->snapshot(), (CapturePersistenceQueueSnapshot{.capacity = 256}));
}

TEST_F(CapturePersistenceQueueTest, AnAttributionCheckDueWhileOneIsOutstandingIsFolded) {
    Gate attribution;
    CapturePersistenceQueue::Options options;
    options.attributionCheckInterval = 1;
    options.attributionCheck = [&] {
        attributionChecks += 1;
        attribution.pass();
        return false;  // counts against the database, not as a failed write
    };
    auto queue = makeQueue(std::move(options));
    Gate firstWord;
    ASSERT_TRUE(queue->enqueueWordEventWrite(0, gated(firstWord), {}));
    ASSERT_TRUE(queue->enqueueWordEventWrite(0, answering(QueueSignal::healthy), {}));
    firstWord.open();
    ASSERT_TRUE(attribution.waitUntilEntered());
    EXPECT_EQ(queue->snapshot().coalescedAttributionChecks, 1);
    attribution.open();
    waitIdle(*queue);
    EXPECT_EQ(attributionChecks.load(), 1);
    // The database answers the probe, so capture resumes.
    ASSERT_TRUE(changes.waitForCount(2));
    EXPECT_TRUE(changes.values()[0].isOverloaded);
    EXPECT_FALSE(changes.values()[1].isOverloaded);
    const auto after = queue->snapshot();
    EXPECT_EQ(after.failedWordEvents + after.failedBursts, 0);
}

TEST_F(CapturePersistenceQueueTest, ShutdownRunsWhatWasQueuedAndRefusesTheRest) {
    auto queue = makeQueue();
    Gate database;
    Inbox<QueueSignal> completions;
    ASSERT_TRUE(queue->enqueueWordEventWrite(0, gated(database), into(completions)));
    ASSERT_TRUE(queue->enqueueWordEventWrite(0, answering(QueueSignal::healthy), into(completions)));
    ASSERT_TRUE(database.waitUntilEntered());
    queue->shutdown();
    EXPECT_FALSE(queue->enqueueWordEventWrite(0, answering(QueueSignal::healthy), into(completions)));
    EXPECT_FALSE(queue->enqueueBurstWrite(0, answering(QueueSignal::healthy)));
    EXPECT_FALSE(queue->drain(20ms, 1ms));
    database.open();
    EXPECT_TRUE(queue->drain(10s, 1ms));
    EXPECT_EQ(completions.values(), (std::vector<QueueSignal>{QueueSignal::healthy, QueueSignal::healthy}));
    EXPECT_EQ(queue->snapshot().rejectedDuringShutdown, 2);
}

TEST_F(CapturePersistenceQueueTest, DefaultHealthCheckAsksTheDatabase) {
    ManagerFixture fixture;
    auto manager = fixture.makeManager();
    auto check = CapturePersistenceQueue::defaultHealthCheck(manager);
    EXPECT_FALSE(check());  // closed: logged, answers false
    manager->openDatabase(true);
    EXPECT_TRUE(check());
    manager->shutdown();
    EXPECT_FALSE(check());
}

}  // namespace
}  // namespace tarnwick::test
