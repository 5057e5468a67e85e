#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <stdexcept>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "insight_cards/InsightCardMaterializer.hpp"
#include "insight_cards/InsightUnlockEngine.hpp"
#include "insight_cards/InsightUnlockScheduler.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "models/queries/TypingBurstQueries.hpp"
#include "shared/TaskPool.hpp"
#include "tests/support/InsightCardsTestSupport.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick {
namespace {

using Reason = InsightUnlockScheduler::TriggerReason;
using test::insightTimeAtMs;
using test::telemetryCounter;
constexpr std::int64_t kSchedulerStart = 1718000000000;
constexpr std::int64_t kMinute = 60000;

class InsightUnlockSchedulerTest : public ::testing::Test {
protected:
    std::shared_ptr<InsightUnlockScheduler> makeScheduler(bool withHook = true) {
        InsightUnlockScheduler::Dependencies deps;
        deps.db = db.manager;
        deps.nowProvider = [this] { return insightTimeAtMs(nowMs); };
        deps.featureFlagsProvider = [this] { return flags; };
        deps.pool = &pool;
        if (withHook) {
            deps.runHook = [this](const std::string& source, Reason reason) {
                {
                    std::lock_guard lock(hookMutex);
                    hookRuns.emplace_back(source, reason);
                }
                if (gate) gate->wait();
                if (hookFails) throw std::runtime_error("hook failed");
            };
        }
        deps.runAggregates = [this](const std::string&, std::optional<std::int64_t> since) {
            aggregateSince.push_back(since);
            if (aggregateFails) throw std::runtime_error("aggregates failed");
        };
        InsightDefinitionProvider provider = [this] {
            std::vector<InsightDefinition> list;
            for (const auto& d : catalogue) list.push_back(d.definition());
            return list;
        };
        deps.unlockEngine = std::make_shared<InsightUnlockEngine>(db.manager, builder, provider);
        deps.materializer = std::make_shared<InsightCardMaterializer>(db.manager, provider);
        return InsightUnlockScheduler::create(std::move(deps));
    }
    std::optional<InsightEvalState> evalState(const std::string& source = "us") {
        return db.read([&](Connection& c) { return insight_state_queries::fetchInsightEvalState(c, source); });
    }
    std::size_t runs() {
        std::lock_guard lock(hookMutex);
        return hookRuns.size();
    }
    static std::string skipKey(const char* reason) {
        return std::string("insight_unlock_eval.skipped|reason=") + reason;
    }

    test::InsightCardsDatabase db;
    TaskPool pool{2};
    std::int64_t nowMs = kSchedulerStart;
    PerformanceFeatureFlagsSnapshot flags;
    std::mutex hookMutex;
    std::vector<std::pair<std::string, Reason>> hookRuns;
    std::shared_ptr<std::latch> gate;
    bool hookFails = false;
    bool aggregateFails = false;
    std::vector<std::optional<std::int64_t>> aggregateSince;
    test::CountingSnapshotBuilder builder;
    std::vector<test::ScriptedDefinition> catalogue{{"insight.a"}, {"insight.b"}, {"insight.c"}};
};

TEST_F(InsightUnlockSchedulerTest, CadenceAndNewWordGates) {
    auto scheduler = makeScheduler();
    struct Step {
        const char* name;
        std::int64_t minutesLater;  // since the previous step
        int newWords;               // negative: rows deleted
        Reason reason;
        bool force;
        const char* skip;  // nullptr: runs
    };
    const Step steps[] = {
        {"first startup runs whatever the delta", 0, 0, Reason::startup, false, nullptr},
        {"startup 4 min later", 4, 300, Reason::startup, false, "cadence"},
        {"startup 6 min after, 249 new", 2, -51, Reason::startup, false, "no_delta"},
        {"startup with 250 new", 0, 1, Reason::startup, false, nullptr},
        {"delta 249", 6, 249, Reason::deltaThreshold, false, "no_delta"},
        {"delta 250", 0, 1, Reason::deltaThreshold, false, nullptr},
        {"delta negative", 6, -10, Reason::deltaThreshold, false, "no_delta"},
        {"manual has no delta gate", 0, 0, Reason::manual, false, nullptr},
        {"forced at once", 0, 0, Reason::deltaThreshold, true, nullptr},
    };
    std::size_t expectedRuns = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        nowMs += step.minutesLater * kMinute;
        if (step.newWords > 0) db.addWords(step.newWords, nowMs);
        if (step.newWords < 0) db.deleteWords(-step.newWords);
        const auto before = step.skip ? telemetryCounter(skipKey(step.skip)) : 0;
        const auto stateBefore = evalState();
        scheduler->evaluateIfDue("us", step.reason, step.force);
        if (step.skip) {
            EXPECT_EQ(telemetryCounter(skipKey(step.skip)) - before, 1);
            EXPECT_EQ(evalState()->lastEvalMs, stateBefore->lastEvalMs);  // a skip writes nothing
        } else {
            ++expectedRuns;
            const auto state = evalState();
            ASSERT_TRUE(state);
            EXPECT_EQ(state->lastEvalMs, nowMs);
            EXPECT_EQ(state->lastSuccessMs, nowMs);
            EXPECT_FALSE(state->lastError);
        }
        EXPECT_EQ(runs(), expectedRuns);
    }
    EXPECT_EQ(evalState()->lastSeenWordEvents, 490);
}

TEST_F(InsightUnlockSchedulerTest, StartupOfASourceThatNeverSucceededRunsAfterTheCadence) {
    auto scheduler = makeScheduler();
    hookFails = true;
    EXPECT_THROW(scheduler->evaluateIfDue("us", Reason::startup, false), std::runtime_error);
    EXPECT_FALSE(evalState()->lastSuccessMs);
    EXPECT_EQ(evalState()->lastError, "hook failed");
    hookFails = false;
    nowMs += 4 * kMinute;
    scheduler->evaluateIfDue("us", Reason::startup, false);
    EXPECT_EQ(runs(), 1u);
    nowMs += 2 * kMinute;
    scheduler->evaluateIfDue("us", Reason::startup, false);
    EXPECT_EQ(runs(), 2u);
    EXPECT_EQ(evalState()->lastSuccessMs, nowMs);
}

TEST_F(InsightUnlockSchedulerTest, OnlyEvaluationsThatPassTheGatesCountTheBursts) {
    auto scheduler = makeScheduler();
    for (std::int64_t start : {1000, 90000}) {
        TypingBurst burst;
        burst.date = "2024-06-10";
        burst.startTs = start;
        burst.endTs = start + 20000;
        burst.inputSourceId = "us";
        typing_burst_queries::insertTypingBurst(*db.manager, burst);
    }
    scheduler->evaluateIfDue("us", Reason::startup, false);
    EXPECT_EQ(evalState()->lastSeenTypingBursts, 2);
    // With the bursts unreadable, the gates that skip still pass and one that
    // runs fails before it writes anything.
    db.write([](Connection& c) { c.run("ALTER TABLE typing_bursts RENAME TO typing_bursts_away"); });
    nowMs += 4 * kMinute;
    EXPECT_NO_THROW(scheduler->evaluateIfDue("us", Reason::startup, false));
    nowMs += 2 * kMinute;
    EXPECT_NO_THROW(scheduler->evaluateIfDue("us", Reason::startup, false));
    EXPECT_ANY_THROW(scheduler->evaluateIfDue("us", Reason::manual, false));
    EXPECT_EQ(evalState()->lastEvalMs, kSchedulerStart);
    EXPECT_EQ(runs(), 1u);
    db.write([](Connection& c) { c.run("ALTER TABLE typing_bursts_away RENAME TO typing_bursts"); });
    scheduler->evaluateIfDue("us", Reason::manual, false);
    EXPECT_EQ(evalState()->lastEvalMs, nowMs);
    EXPECT_EQ(evalState()->lastSeenTypingBursts, 2);
}

TEST_F(InsightUnlockSchedulerTest, FlagsOffSkipEvenForcedRuns) {
    auto scheduler = makeScheduler();
    flags.insightsUnlockEngineEnabled = false;
    flags.insightsUnlockShadowModeEnabled = false;
    const auto before = telemetryCounter(skipKey("flag_disabled"));
    scheduler->evaluateIfDue("us", Reason::rolloutMigration, true);
    EXPECT_EQ(telemetryCounter(skipKey("flag_disabled")) - before, 1);
    EXPECT_FALSE(evalState());
    EXPECT_EQ(runs(), 0u);
    // Shadow only: the hook (the engine's work) does not run, the state is written.
    flags.insightsUnlockShadowModeEnabled = true;
    scheduler->evaluateIfDue("us", Reason::manual, true);
    EXPECT_EQ(runs(), 0u);
    EXPECT_TRUE(evalState());
}

TEST_F(InsightUnlockSchedulerTest, TriggersInFlightFoldIntoOneForcedFollowUp) {
    auto scheduler = makeScheduler();
    gate = std::make_shared<std::latch>(1);
    const auto inFlight = telemetryCounter(skipKey("in_flight"));
    const auto coalesced = telemetryCounter("insight_unlock_eval.coalesced|reason=manual");

    scheduler->trigger("", Reason::startup, false);  // ignored
    scheduler->trigger("us", Reason::startup, false);
    while (runs() == 0) std::this_thread::yield();
    scheduler->trigger("us", Reason::deltaThreshold, false);
    scheduler->trigger("us", Reason::startup, false);
    scheduler->trigger("us", Reason::manual, false);
    gate->count_down();
    ASSERT_TRUE(scheduler->waitForIdle(std::chrono::seconds(10)));

    ASSERT_EQ(runs(), 2u);
    EXPECT_EQ(hookRuns[0].second, Reason::startup);
    // Forced: it runs although the first run was a moment ago.
    EXPECT_EQ(hookRuns[1].second, Reason::coalesced);
    EXPECT_EQ(telemetryCounter(skipKey("in_flight")) - inFlight, 3);
    EXPECT_EQ(telemetryCounter("insight_unlock_eval.coalesced|reason=manual") - coalesced, 1);

    // A pending rollout keeps its reason.
    gate = std::make_shared<std::latch>(1);
    scheduler->trigger("us", Reason::manual, true);
    while (runs() == 2) std::this_thread::yield();
    scheduler->trigger("us", Reason::rolloutMigration, true);
    gate->count_down();
    ASSERT_TRUE(scheduler->waitForIdle(std::chrono::seconds(10)));
    ASSERT_EQ(runs(), 4u);
    EXPECT_EQ(hookRuns[3].second, Reason::rolloutMigration);
}

TEST_F(InsightUnlockSchedulerTest, FailingAggregateStepKeepsTheCardsAndTheLastSuccess) {
    auto scheduler = makeScheduler(false);
    scheduler->evaluateIfDue("us", Reason::startup, false);
    const auto cards = db.cards();
    ASSERT_EQ(cards.size(), 3u);
    const auto success = evalState()->lastSuccessMs;
    EXPECT_EQ(success, kSchedulerStart);
    EXPECT_EQ(aggregateSince.back(), std::nullopt);  // no success before: everything
    EXPECT_EQ(*builder.builds, 1);  // shadow and primary share one snapshot

    const auto failed = telemetryCounter("insight_unlock_eval.failed|reason=manual");
    aggregateFails = true;
    nowMs += 10 * kMinute;
    scheduler->trigger("us", Reason::manual, false);
    ASSERT_TRUE(scheduler->waitForIdle(std::chrono::seconds(10)));
    EXPECT_EQ(telemetryCounter("insight_unlock_eval.failed|reason=manual") - failed, 1);
    EXPECT_EQ(aggregateSince.back(), kSchedulerStart);
    const auto state = *evalState();
    EXPECT_EQ(state.lastError, "aggregates failed");
    EXPECT_EQ(state.lastSuccessMs, success);
    EXPECT_EQ(state.lastEvalMs, nowMs);
    EXPECT_EQ(db.cards(), cards);
}

TEST_F(InsightUnlockSchedulerTest, ShadowComparison) {
    const std::tuple<std::vector<std::string>, std::vector<std::string>, int> drift[] = {
        {{"A", "C"}, {"A", "B", "C"}, 2},
        {{"A", "B", "C"}, {"A", "B", "C"}, 0},
        {{"A", "B", "C"}, {}, 3},
        {{}, {}, 0},
    };
    for (const auto& [baseline, shadow, count] : drift) {
        EXPECT_EQ(InsightUnlockScheduler::shadowDriftCount(baseline, shadow), count);
    }

    // Shadow only: nothing is written but the state row, and the shadow
    // ranking is held against the stored cards.
    auto scheduler = makeScheduler(false);
    scheduler->evaluateIfDue("us", Reason::startup, false);
    ASSERT_EQ(db.cards().size(), 3u);
    const auto unlocks = db.unlocks();
    for (auto& d : catalogue) *d.unlocked = false;
    flags.insightsUnlockEngineEnabled = false;
    const auto driftCounted = telemetryCounter("insight_unlock_shadow.compare|result=drift");
    scheduler->evaluateIfDue("us", Reason::manual, true);
    EXPECT_EQ(telemetryCounter("insight_unlock_shadow.compare|result=drift") - driftCounted, 1);
    EXPECT_EQ(PerformanceTelemetry::snapshot().gauges.at("insight_unlock_shadow.drift_count"), 3.0);
    EXPECT_EQ(db.unlocks(), unlocks);
    EXPECT_EQ(db.cards().size(), 3u);
}

TEST_F(InsightUnlockSchedulerTest, StoppedSchedulerStartsNothing) {
    auto scheduler = makeScheduler();
    scheduler->stop();
    scheduler->trigger("us", Reason::startup, true);
    EXPECT_TRUE(scheduler->waitForIdle(std::chrono::seconds(1)));
    EXPECT_EQ(runs(), 0u);
    EXPECT_FALSE(evalState());
}

}  // namespace
}  // namespace tarnwick
