#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <thread>

#include "tests/support/ManagerTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;
using State = DatabaseManager::LifecycleState;

namespace {

std::string gateMessage(const std::function<void()>& gate) {
    try {
        gate();
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_ERROR);
        return error.message();
    }
    return "(no error)";
}

void expectGatesRefuse(DatabaseManager& manager, const std::string& state) {
    const std::string expected = "Database unavailable (state: " + state + ").";
    EXPECT_EQ(gateMessage([&] { manager.requireReader(); }), expected);
    EXPECT_EQ(gateMessage([&] { manager.requireWriter(); }), expected);
    EXPECT_EQ(gateMessage([&] { manager.beginAsyncOperation(); }), expected);
    EXPECT_EQ(gateMessage([&] {
                  manager.scheduledRead("database_manager_lifecycle_test.expect_gates_refuse",
                                        [](Connection&) { return 1; });
              }),
              expected);
    EXPECT_EQ(gateMessage([&] { manager.withCountedPool([](DatabasePool&) { return 1; }); }), expected);
}

TEST(DatabaseManagerLifecycle, ClosedManagerRefusesEveryGate) {
    ManagerFixture fixture;
    auto manager = fixture.makeManager();
    EXPECT_EQ(manager->lifecycleState(), State::closed);
    expectGatesRefuse(*manager, "closed");
    EXPECT_EQ(manager->activeAsyncOperationCount(), 0);
}

TEST(DatabaseManagerLifecycle, RunningGatesShareOnePoolAndOnlyTheAsyncGateCounts) {
    ManagerFixture fixture;
    auto manager = fixture.openManager();
    EXPECT_EQ(manager->lifecycleState(), State::running);
    auto reader = manager->requireReader();
    auto writer = manager->requireWriter();
    EXPECT_EQ(reader, writer);
    EXPECT_EQ(manager->activeAsyncOperationCount(), 0);
    {
        auto counted = manager->beginAsyncOperation();
        EXPECT_EQ(counted.sharedPool(), reader);
        EXPECT_EQ(manager->activeAsyncOperationCount(), 1);
    }
    EXPECT_EQ(manager->activeAsyncOperationCount(), 0);
    manager->endAsyncOperation();  // never below zero
    EXPECT_EQ(manager->activeAsyncOperationCount(), 0);
    manager->waitForAsyncOperationsToDrain();  // returns at once

    // Nested database code reads through the counted pool directly.
    manager->withCountedPool([&](DatabasePool& pool) {
        EXPECT_EQ(DatabaseManager::currentOperationPool(), &pool);
        EXPECT_EQ(manager->activeAsyncOperationCount(), 1);
        return 0;
    });
    EXPECT_EQ(DatabaseManager::currentOperationPool(), nullptr);
    manager->shutdown();
}

TEST(DatabaseManagerLifecycle, ShutdownWaitsForCountedOperationsThenCloses) {
    ManagerFixture fixture;
    auto manager = fixture.openManager();
    std::optional<DatabaseManager::CountedPool> first(manager->beginAsyncOperation());
    std::optional<DatabaseManager::CountedPool> second(manager->beginAsyncOperation());
    auto pool = first->sharedPool();

    auto shutdown = std::async(std::launch::async, [&] { manager->shutdown(); });
    while (manager->lifecycleState() != State::shuttingDown) std::this_thread::yield();
    expectGatesRefuse(*manager, "shuttingDown");
    auto secondShutdown = std::async(std::launch::async, [&] { manager->shutdown(); });

    // The pool stays open under the running operations.
    EXPECT_EQ(shutdown.wait_for(50ms), std::future_status::timeout);
    EXPECT_FALSE(pool->isClosed());
    EXPECT_EQ(pool->read([](Connection& db) { return db.fetchOne<int>("SELECT 1"); }), 1);
    first.reset();
    EXPECT_FALSE(pool->isClosed());
    second.reset();
    shutdown.get();
    secondShutdown.get();
    EXPECT_TRUE(pool->isClosed());
    EXPECT_EQ(manager->lifecycleState(), State::closed);
    expectGatesRefuse(*manager, "closed");
    manager->shutdown();  // closed: nothing happens
}

TEST(DatabaseManagerLifecycle, OpenDuringShutdownIsRefusedAndAClosedManagerOpensAgain) {
    ManagerFixture fixture;
    auto manager = fixture.openManager();
    std::optional<DatabaseManager::CountedPool> running(manager->beginAsyncOperation());
    auto shutdown = std::async(std::launch::async, [&] { manager->shutdown(); });
    while (manager->lifecycleState() != State::shuttingDown) std::this_thread::yield();
    try {
        manager->openDatabase(true);
        ADD_FAILURE();
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "Database is shutting down.");
        EXPECT_EQ(DatabaseManager::parseUnavailableState(error), std::nullopt);
    }
    EXPECT_EQ(manager->lifecycleState(), State::shuttingDown);
    running.reset();
    shutdown.get();
    manager->openDatabase(true);
    EXPECT_EQ(manager->lifecycleState(), State::running);
    manager->shutdown();
}

TEST(DatabaseManagerLifecycle, ShutdownWithinItsBoundReportsWhetherItFinished) {
    ManagerFixture fixture;
    auto manager = fixture.openManager();
    std::optional<DatabaseManager::CountedPool> stuck(manager->beginAsyncOperation());
    EXPECT_FALSE(manager->shutdownWithin(100ms));  // an operation holds it at the drain
    stuck.reset();
    // A second caller returns after the drain; the first then finishes closing.
    EXPECT_TRUE(manager->shutdownWithin(10s));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (manager->lifecycleState() != State::closed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(manager->lifecycleState(), State::closed);
}

// The quit returns once the close finished and the process exits soon after:
// the closing thread must not still hold the manager then, or the manager's
// last reference could go on that thread while the process is tearing down.
TEST(DatabaseManagerLifecycle, ShutdownWithinLetsGoOfTheManagerBeforeItReturns) {
    ManagerFixture fixture;
    for (int run = 0; run < 200; ++run) {
        auto manager = fixture.makeManager();
        ASSERT_TRUE(manager->shutdownWithin(10s));
        ASSERT_EQ(manager.use_count(), 1) << "run " << run;
    }
}

TEST(DatabaseManagerLifecycle, ParseUnavailableStateRecognisesOnlyTheGateError) {
    for (auto state : {State::running, State::shuttingDown, State::closed}) {
        EXPECT_EQ(DatabaseManager::parseUnavailableState(DatabaseManager::unavailableError(state)), state);
    }
    const struct {
        std::string message;
        std::optional<State> expected;
    } cases[] = {
        {"Database unavailable (state: closed).", State::closed},
        {"Database unavailable (state: shuttingDown)", State::shuttingDown},
        {"Database unavailable (state: open).", std::nullopt},
        {"Database is shutting down.", std::nullopt},
        {"database unavailable (state: closed).", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DatabaseManager::parseUnavailableState(DatabaseError(SQLITE_ERROR, c.message)), c.expected)
            << c.message;
    }
    EXPECT_EQ(DatabaseManager::parseUnavailableState(std::runtime_error("Database unavailable (state: closed).")),
              std::nullopt);
}

TEST(DatabaseManagerLifecycle, FilePathAndTotalSize) {
    TempHome home;
    EXPECT_EQ(DatabaseManager::databaseFilePath(), home.path() / "data" / "tarnwick.sqlite");

    TempDir dir;
    const auto path = dir / "db.sqlite";
    EXPECT_EQ(DatabaseManager::databaseFilesTotalSize(path), 0);
    writeFileAtomically(path, std::string(100, 'x'));
    EXPECT_EQ(DatabaseManager::databaseFilesTotalSize(path), 100);
    writeFileAtomically(dir / "db.sqlite-wal", std::string(20, 'x'));
    writeFileAtomically(dir / "db.sqlite-shm", std::string(3, 'x'));
    EXPECT_EQ(DatabaseManager::databaseFilesTotalSize(path), 123);
}

}  // namespace
