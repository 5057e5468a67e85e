#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "curriculum/CurriculumSessionCoordinator.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// A gate the fake planner's calls wait at until the test opens it.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> waitFor = opened.get_future().share();
    void open() { opened.set_value(); }
};

// What the fake planners of one coordinator share.
struct Script {
    std::atomic<int> sessionCalls{0};
    std::atomic<int> advanceCalls{0};
    std::atomic<int> peekCalls{0};
    std::atomic<bool> sessionFails{false};
    std::atomic<bool> advanceFails{false};
    std::atomic<bool> advanceRecorded{false};
    std::atomic<bool> sessionStarted{false};
    std::atomic<bool> advanceStarted{false};
    std::atomic<DatabaseQueryIntent> sessionIntent{DatabaseQueryIntent::batch};
    std::shared_ptr<Gate> sessionGate = std::make_shared<Gate>();
    std::shared_ptr<Gate> advanceGate = std::make_shared<Gate>();
    std::vector<std::int64_t> advancedSteps;
    std::mutex mutex;
};

PlannedStep step(std::int64_t id) {
    PlannedStep s;
    s.id = id;
    s.target = {"word" + std::to_string(id), MasteryTarget::EntityType::word};
    return s;
}

class FakePlanner final : public CurriculumPlanner {
public:
    FakePlanner(Script& script, DatabaseManager* db) : CurriculumPlanner(dependencies(db)), script_(script) {}

    std::vector<PlannedStep> currentSession(std::optional<Stage>, std::optional<TrainingRegime>) override {
        ++script_.sessionCalls;
        script_.sessionIntent = currentDatabaseQueryIntent();
        script_.sessionStarted = true;
        script_.sessionGate->waitFor.wait();
        if (script_.sessionFails) throw std::runtime_error("planning failed");
        return {step(1), step(2)};
    }
    std::optional<PlannedStep> advance(std::int64_t stepId, StepOutcome::Result, std::int64_t) override {
        ++script_.advanceCalls;
        script_.advanceStarted = true;
        script_.advanceGate->waitFor.wait();
        if (script_.advanceFails) throw std::runtime_error("advance failed");
        {
            std::lock_guard lock(script_.mutex);
            script_.advancedSteps.push_back(stepId);
        }
        script_.advanceRecorded = true;
        return step(stepId + 1);
    }
    std::optional<ActiveSessionResult> activeSession() override {
        ++script_.peekCalls;
        ActiveSessionResult result;
        if (script_.advanceRecorded) result.steps = {step(2)};
        return result;
    }

private:
    static Dependencies dependencies(DatabaseManager* db) {
        Dependencies deps;
        deps.db = db;
        return deps;
    }
    Script& script_;
};

template <typename F>
void waitUntil(F condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(condition());
}

class CoordinatorTest : public ::testing::Test {
protected:
    CoordinatorTest()
        : coordinator([this](DatabaseManager& database, const std::string&) {
              return std::make_unique<FakePlanner>(script, &database);
          }) {}

    std::future<std::vector<PlannedStep>> sessionAsync(DatabaseManager& database, const std::string& source = "us") {
        return std::async(std::launch::async, [&, source] { return coordinator.session(database, source, std::nullopt); });
    }
    std::future<std::optional<PlannedStep>> advanceAsync(std::int64_t stepId) {
        return std::async(std::launch::async, [&, stepId] {
            return coordinator.advance(*db.manager, "us", stepId, StepOutcome::Result::completed, 5);
        });
    }

    test::InsightDatabase db;
    Script script;
    CurriculumSessionCoordinator coordinator;
};

TEST_F(CoordinatorTest, ConcurrentSessionsShareOnePlannerCallPerDatabaseAndSource) {
    auto first = sessionAsync(*db.manager);
    waitUntil([&] { return script.sessionStarted.load(); });
    auto second = sessionAsync(*db.manager);
    auto otherSource = sessionAsync(*db.manager, "de");
    waitUntil([&] { return script.sessionCalls.load() == 2; });  // "de" plans on its own
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);  // joined, waiting
    script.sessionGate->open();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(otherSource.get().size(), 2u);
    EXPECT_EQ(script.sessionCalls, 2);  // one for "us", one for "de"
    waitUntil([&] { return !coordinator.hasSessionCall({db.manager.get(), "us"}); });

    // A failure reaches every waiting caller and is not kept.
    script.sessionGate = std::make_shared<Gate>();
    script.sessionFails = true;
    auto failing = sessionAsync(*db.manager);
    waitUntil([&] { return coordinator.hasSessionCall({db.manager.get(), "us"}); });
    auto joining = sessionAsync(*db.manager);
    std::this_thread::sleep_for(20ms);  // most likely joined by then; a later caller fails the same way
    script.sessionGate->open();
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_THROW(joining.get(), std::runtime_error);
    waitUntil([&] { return !coordinator.hasSessionCall({db.manager.get(), "us"}); });
}

// A tab's first load plans with its reads on the foreground lane; others in the background.
TEST_F(CoordinatorTest, ThePlanningReadsWithTheCallersIntent) {
    script.sessionGate->open();
    for (const auto intent : {DatabaseQueryIntent::foreground, DatabaseQueryIntent::background}) {
        std::async(std::launch::async, [&] {
            ScopedDatabaseQueryIntent scope(intent);
            return coordinator.session(*db.manager, "us", std::nullopt);
        }).get();
        EXPECT_EQ(script.sessionIntent.load(), intent);
        waitUntil([&] { return !coordinator.hasSessionCall({db.manager.get(), "us"}); });
    }
}

TEST_F(CoordinatorTest, TheSameSourceOnAnotherDatabaseObjectPlansSeparately) {
    test::InsightDatabase other;
    script.sessionGate->open();
    auto a = sessionAsync(*db.manager);
    auto b = sessionAsync(*other.manager);
    a.get();
    b.get();
    EXPECT_EQ(script.sessionCalls, 2);
}

TEST_F(CoordinatorTest, AnAdvanceWaitsForPlanningAndStillRecordsAfterAFailedSession) {
    script.sessionFails = true;
    script.advanceGate->open();
    auto session = sessionAsync(*db.manager);
    waitUntil([&] { return script.sessionStarted.load(); });
    auto advance = advanceAsync(1);
    std::this_thread::sleep_for(30ms);  // time for an advance that did not wait to be called
    EXPECT_EQ(script.advanceCalls, 0);  // waits for the planning call
    script.sessionGate->open();
    EXPECT_THROW(session.get(), std::runtime_error);
    const auto next = advance.get();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, 2);
    EXPECT_EQ(script.advancedSteps, std::vector<std::int64_t>{1});  // the outcome is not lost
}

TEST_F(CoordinatorTest, APeekWaitsForAnAdvanceButNotForPlanning) {
    // Only a session in flight: the peek does not wait and sees no session yet.
    auto session = sessionAsync(*db.manager);
    waitUntil([&] { return script.sessionStarted.load(); });
    EXPECT_TRUE(coordinator.peek(*db.manager, "us").empty());
    script.sessionGate->open();
    session.get();

    auto advance = advanceAsync(1);
    waitUntil([&] { return script.advanceStarted.load(); });
    auto peek = std::async(std::launch::async, [&] { return coordinator.peek(*db.manager, "us", std::nullopt); });
    waitUntil([&] { return coordinator.waitingPeekCount({db.manager.get(), "us"}) == 1; });
    EXPECT_EQ(peek.wait_for(30ms), std::future_status::timeout);
    script.advanceGate->open();
    advance.get();
    const auto steps = peek.get();
    ASSERT_EQ(steps.size(), 1u);  // sees the recorded step
    EXPECT_EQ(steps[0].id, 2);

    // A peek that waited for a failing advance fails with it, without reading.
    script.advanceGate = std::make_shared<Gate>();
    script.advanceFails = true;
    script.advanceStarted = false;
    const int peeksBefore = script.peekCalls;
    auto failing = advanceAsync(2);
    waitUntil([&] { return script.advanceStarted.load(); });
    auto failedPeek = std::async(std::launch::async, [&] { return coordinator.peek(*db.manager, "us"); });
    waitUntil([&] { return coordinator.waitingPeekCount({db.manager.get(), "us"}) == 1; });
    script.advanceGate->open();
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_THROW(failedPeek.get(), std::runtime_error);
    EXPECT_EQ(script.peekCalls, peeksBefore);
}

TEST_F(CoordinatorTest, AClearWithAnotherTokenLeavesTheEntry) {
    auto session = sessionAsync(*db.manager);
    waitUntil([&] { return coordinator.hasSessionCall({db.manager.get(), "us"}); });
    coordinator.clearSessionCall({db.manager.get(), "us"}, UUID::random());
    EXPECT_TRUE(coordinator.hasSessionCall({db.manager.get(), "us"}));
    script.sessionGate->open();
    session.get();
    waitUntil([&] { return !coordinator.hasSessionCall({db.manager.get(), "us"}); });
}

TEST(CoordinatorDatabaseTest, WithoutARunningDatabaseNothingIsHandedOut) {
    test::InsightDatabase db;
    db.manager->shutdown();
    CurriculumSessionCoordinator coordinator;
    EXPECT_TRUE(coordinator.session(*db.manager, "us", std::nullopt).empty());
    EXPECT_TRUE(coordinator.peek(*db.manager, "us").empty());
    EXPECT_FALSE(coordinator.advance(*db.manager, "us", 1, StepOutcome::Result::completed, 5));
}

}  // namespace
}  // namespace tarnwick
