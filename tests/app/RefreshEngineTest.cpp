#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/RefreshEngine.hpp"
#include "app/RefreshPolicies.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "keyboard/KeyboardStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "training/TrainingStore.hpp"
#include "trends/TrendsStore.hpp"
#include "words/ProblemWordsStore.hpp"

namespace tarnwick {
namespace {

// A runner whose refreshes stay open until the test finishes them, like a
// refresh waiting on database reads.
template <typename Request>
struct HeldRunner {
    struct Call {
        RefreshWorkItem<Request> item;
        std::stop_token stop;
        std::function<void()> done;
    };
    std::deque<Call> open;
    std::vector<RefreshWorkItem<Request>> started;

    typename RefreshEngine<Request>::Runner runner() {
        return [this](const RefreshWorkItem<Request>& item, std::stop_token stop, std::function<void()> done) {
            started.push_back(item);
            open.push_back({item, std::move(stop), std::move(done)});
        };
    }
    // Finishes the oldest open refresh.
    void finishOldest() {
        ASSERT_FALSE(open.empty());
        auto call = std::move(open.front());
        open.pop_front();
        call.done();
    }
};

class RefreshEngineTest : public ::testing::Test {
protected:
    RefreshEngineTest() { MainThreadExecutor::install(&mainThread); }
    ManualMainThreadExecutor mainThread;
    double clock = 1000;  // the manual clock the requests are stamped with
};

RefreshEngineConfiguration<int> alwaysFoldLatest(int limit) {
    return {limit, [](const auto&, const auto&) { return true; },
            [](const RefreshWorkItem<int>& older, const RefreshWorkItem<int>& newer) {
                return RefreshWorkItem<int>{newer.generation, newer.request, std::min(older.enqueuedAt, newer.enqueuedAt)};
            }};
}

RefreshEngineConfiguration<int> neverFold(int limit) {
    auto config = alwaysFoldLatest(limit);
    config.shouldCoalesce = [](const auto&, const auto&) { return false; };
    return config;
}

TEST_F(RefreshEngineTest, IdleEnqueueStartsAtOnceAndReturnsToIdleAfterTheRunner) {
    HeldRunner<int> runs;
    std::vector<int> depths;
    RefreshEngine<int> engine(alwaysFoldLatest(1), runs.runner(), [&depths](int d) { depths.push_back(d); });

    const auto result = engine.enqueue(engine.makeWorkItem(7, clock));
    EXPECT_EQ(result.outcome, RefreshEnqueueOutcome::appended);
    EXPECT_EQ(result.workItem.generation, 1u);
    EXPECT_EQ(result.pendingDepthBefore, 0);
    EXPECT_EQ(result.queueDepth, 0);
    EXPECT_FALSE(result.hadInFlightWork);
    EXPECT_FALSE(result.hadPendingWork);
    EXPECT_EQ(depths, (std::vector<int>{1, 0}));
    EXPECT_FALSE(engine.isIdle());

    mainThread.drain();
    ASSERT_EQ(runs.open.size(), 1u);
    EXPECT_EQ(runs.open.front().item.request, 7);
    runs.finishOldest();
    EXPECT_TRUE(engine.isIdle());
    EXPECT_FALSE(engine.hasLoop());
}

TEST_F(RefreshEngineTest, BurstWhileRunningFoldsIntoOneFollowUpBearingTheLastGeneration) {
    HeldRunner<int> runs;
    RefreshEngine<int> engine(alwaysFoldLatest(1), runs.runner());
    engine.enqueue(engine.makeWorkItem(1, clock));
    mainThread.drain();

    const auto first = engine.enqueue(engine.makeWorkItem(2, clock + 1));
    EXPECT_EQ(first.outcome, RefreshEnqueueOutcome::appended);
    EXPECT_EQ(first.queueDepth, 1);
    EXPECT_TRUE(first.hadInFlightWork);
    EXPECT_FALSE(first.hadPendingWork);
    for (int request = 3; request <= 5; ++request) {
        const auto later = engine.enqueue(engine.makeWorkItem(request, clock + request));
        EXPECT_EQ(later.outcome, RefreshEnqueueOutcome::replaced);
        EXPECT_EQ(later.pendingDepthBefore, 1);
        EXPECT_EQ(later.queueDepth, 1);
    }

    runs.finishOldest();
    ASSERT_EQ(runs.started.size(), 2u);
    EXPECT_EQ(runs.started[1].request, 5);
    EXPECT_EQ(runs.started[1].generation, 5u);
    EXPECT_EQ(runs.started[1].enqueuedAt, clock + 1);  // the merge keeps the earlier time
    runs.finishOldest();
    EXPECT_TRUE(engine.isIdle());
}

TEST_F(RefreshEngineTest, LimitsBoundTheBacklog) {
    struct Case {
        int limit;
        int requestsWhileRunning;
        std::vector<RefreshEnqueueOutcome> outcomes;
    };
    using O = RefreshEnqueueOutcome;
    const std::vector<Case> cases{
        {0, 2, {O::overflowMerged, O::overflowMerged}},  // nothing may wait, yet one request still does
        {-3, 1, {O::overflowMerged}},
        {2, 3, {O::appended, O::appended, O::overflowMerged}},
    };
    for (const auto& c : cases) {
        HeldRunner<int> runs;
        RefreshEngine<int> engine(neverFold(c.limit), runs.runner());
        engine.enqueue(engine.makeWorkItem(0, clock));
        std::vector<O> outcomes;
        for (int i = 1; i <= c.requestsWhileRunning; ++i) {
            outcomes.push_back(engine.enqueue(engine.makeWorkItem(i, clock)).outcome);
        }
        EXPECT_EQ(outcomes, c.outcomes) << "limit " << c.limit;
        EXPECT_EQ(engine.pendingDepth(), std::max(c.limit, 1)) << "limit " << c.limit;
    }
}

TEST_F(RefreshEngineTest, WaitersResumeInOrderAfterTheLastItemOfABusyPeriod) {
    HeldRunner<int> runs;
    RefreshEngine<int> engine(neverFold(4), runs.runner());
    std::vector<std::string> log;
    engine.waitUntilIdle([&log] { log.push_back("idle at once"); });
    EXPECT_EQ(log, (std::vector<std::string>{"idle at once"}));

    engine.enqueue(engine.makeWorkItem(1, clock));
    engine.enqueue(engine.makeWorkItem(2, clock));
    engine.waitUntilIdle([&log] { log.push_back("first"); });
    engine.waitUntilIdle([&log] { log.push_back("second"); });
    mainThread.drain();
    runs.finishOldest();
    EXPECT_EQ(log.size(), 1u) << "the second item still runs";
    runs.finishOldest();
    EXPECT_EQ(log, (std::vector<std::string>{"idle at once", "first", "second"}));
    EXPECT_EQ(runs.started.size(), 2u);
}

TEST_F(RefreshEngineTest, StopResumesWaitersDropsTheBacklogAndKeepsTheGenerations) {
    HeldRunner<int> runs;
    std::vector<int> depths;
    RefreshEngine<int> engine(neverFold(4), runs.runner(), [&depths](int d) { depths.push_back(d); });
    engine.enqueue(engine.makeWorkItem(1, clock));
    engine.enqueue(engine.makeWorkItem(2, clock));
    engine.enqueue(engine.makeWorkItem(3, clock));
    mainThread.drain();
    int resumed = 0;
    engine.waitUntilIdle([&resumed] { ++resumed; });
    engine.waitUntilIdle([&resumed] { ++resumed; });

    engine.stop();
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(depths.back(), 0);
    EXPECT_TRUE(engine.isIdle());
    EXPECT_TRUE(runs.open.front().stop.stop_requested());

    runs.finishOldest();  // the cancelled refresh returns; nothing queued before the stop runs
    mainThread.drain();
    EXPECT_EQ(runs.started.size(), 1u);
    EXPECT_EQ(engine.makeWorkItem(9, clock).generation, 4u);
}

TEST_F(RefreshEngineTest, StopThenEnqueueWhileTheCancelledRunnerRunsKeepsOneLoop) {
    HeldRunner<int> runs;
    RefreshEngine<int> engine(neverFold(4), runs.runner());
    engine.enqueue(engine.makeWorkItem(1, clock));
    mainThread.drain();

    engine.stop();
    engine.enqueue(engine.makeWorkItem(2, clock));
    engine.enqueue(engine.makeWorkItem(3, clock));
    mainThread.drain();
    ASSERT_EQ(runs.open.size(), 2u);  // the cancelled refresh and the new loop's first
    int resumed = 0;
    engine.waitUntilIdle([&resumed] { ++resumed; });

    runs.finishOldest();  // the cancelled loop ends: it must not touch the new loop
    mainThread.drain();
    ASSERT_TRUE(engine.inFlightWorkItem().has_value());
    EXPECT_EQ(engine.inFlightWorkItem()->request, 2);
    EXPECT_EQ(engine.pendingDepth(), 1);
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(runs.open.size(), 1u) << "no second loop took the pending request";

    runs.finishOldest();
    ASSERT_EQ(runs.open.size(), 1u);
    EXPECT_EQ(runs.open.front().item.request, 3);
    runs.finishOldest();
    EXPECT_TRUE(engine.isIdle());
    EXPECT_EQ(resumed, 1);
    std::vector<int> order;
    for (const auto& item : runs.started) order.push_back(item.request);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Requests of 100 and more stand for the refreshes a commit set off.
RefreshEngineConfiguration<int> takingTurns(RefreshTurns& turns) {
    auto config = neverFold(4);
    config.turns = &turns;
    config.takesTurn = [](const RefreshWorkItem<int>& item) { return item.request >= 100; };
    return config;
}

TEST_F(RefreshEngineTest, RefreshesAfterCommitsTakeTurnsAcrossStoresOthersRunAtOnce) {
    RefreshTurns turns;
    HeldRunner<int> keyboard, training, overview;
    RefreshEngine<int> keyboardEngine(takingTurns(turns), keyboard.runner());
    RefreshEngine<int> trainingEngine(takingTurns(turns), training.runner());
    RefreshEngine<int> overviewEngine(takingTurns(turns), overview.runner());

    keyboardEngine.enqueue(keyboardEngine.makeWorkItem(101, clock));
    trainingEngine.enqueue(trainingEngine.makeWorkItem(102, clock));
    overviewEngine.enqueue(overviewEngine.makeWorkItem(103, clock));
    mainThread.drain();
    EXPECT_EQ(keyboard.open.size(), 1u);
    EXPECT_TRUE(training.open.empty()) << "waits for the keyboard's turn";
    EXPECT_TRUE(overview.open.empty());
    EXPECT_EQ(turns.waiting(), 2u);

    // A refresh the user asked for does not wait behind them.
    HeldRunner<int> trends;
    RefreshEngine<int> asked(takingTurns(turns), trends.runner());
    asked.enqueue(asked.makeWorkItem(1, clock));
    mainThread.drain();
    EXPECT_EQ(trends.open.size(), 1u);

    keyboard.finishOldest();
    mainThread.drain();
    ASSERT_EQ(training.open.size(), 1u) << "the turn passes in the order asked";
    EXPECT_TRUE(overview.open.empty());
    EXPECT_TRUE(keyboardEngine.isIdle());

    // A store stopped while it waits gives its turn on without running.
    overviewEngine.stop();
    training.finishOldest();
    mainThread.drain();
    EXPECT_TRUE(overview.started.empty());
    EXPECT_EQ(turns.held(), 0);
    EXPECT_EQ(turns.waiting(), 0u);
}

TEST_F(RefreshEngineTest, ATurnComesBackWhenItsRefreshIsDroppedUnfinished) {
    RefreshTurns turns;
    HeldRunner<int> runs;
    {
        HeldRunner<int> dropped;
        RefreshEngine<int> gone(takingTurns(turns), dropped.runner());
        gone.enqueue(gone.makeWorkItem(100, clock));
        mainThread.drain();
        ASSERT_EQ(dropped.open.size(), 1u);
        EXPECT_EQ(turns.held(), 1);
    }  // the store and its open refresh go without calling it done
    EXPECT_EQ(turns.held(), 0);

    RefreshEngine<int> engine(takingTurns(turns), runs.runner());
    engine.enqueue(engine.makeWorkItem(100, clock));
    mainThread.drain();
    EXPECT_EQ(runs.open.size(), 1u);
}

TEST_F(RefreshEngineTest, ATurnHeldTooLongStopsKeepingTheOthersWaiting) {
    double now = 0;
    RefreshTurns turns([&now] { return now; });
    HeldRunner<int> hung, waiting;
    RefreshEngine<int> hungEngine(takingTurns(turns), hung.runner());
    RefreshEngine<int> waitingEngine(takingTurns(turns), waiting.runner());
    hungEngine.enqueue(hungEngine.makeWorkItem(100, clock));
    waitingEngine.enqueue(waitingEngine.makeWorkItem(100, clock));
    mainThread.drain();

    now = RefreshTurns::kLongestTurnSeconds - 1;
    waitingEngine.enqueue(waitingEngine.makeWorkItem(101, clock));  // a later commit
    mainThread.drain();
    EXPECT_TRUE(waiting.open.empty());

    now = RefreshTurns::kLongestTurnSeconds + 1;
    waitingEngine.enqueue(waitingEngine.makeWorkItem(102, clock));
    mainThread.drain();
    ASSERT_EQ(waiting.open.size(), 1u) << "passed the hung refresh";
    EXPECT_EQ(waiting.open.front().item.request, 100);

    hung.finishOldest();  // its late release takes nobody's turn
    waiting.finishOldest();
    mainThread.drain();
    EXPECT_EQ(turns.held(), 1) << "the follow-up holds the only turn";
    EXPECT_EQ(waiting.open.size(), 1u);
}

TEST_F(RefreshEngineTest, EnqueueOutcomesRoundTripTheirRawValues) {
    for (auto outcome : {RefreshEnqueueOutcome::appended, RefreshEnqueueOutcome::replaced,
                         RefreshEnqueueOutcome::overflowMerged}) {
        EXPECT_EQ(parseRefreshEnqueueOutcome(rawValue(outcome)), outcome);
    }
    EXPECT_FALSE(parseRefreshEnqueueOutcome("Appended").has_value());
    EXPECT_FALSE(parseRefreshEnqueueOutcome("").has_value());
}

// --- the six stores' queues

using Ranges = std::optional<std::set<OverviewTimeRange>>;

OverviewRefreshIntent intent(OverviewRefreshReason reason, Ranges ranges, double at = 0) {
    return {0, reason, std::move(ranges), at};
}

TEST_F(RefreshEngineTest, OverviewKeepsDisjointRangesApartUpToFourThenFolds) {
    using R = OverviewRefreshReason;
    using T = OverviewTimeRange;
    for (const auto fifth : {T::today, T::allTime}) {
        HeldRunner<OverviewRefreshIntent> runs;
        RefreshEngine<OverviewRefreshIntent> engine(overviewRefreshConfiguration({}), runs.runner(),
                                                    overviewQueueDepthHandler());
        engine.enqueue(engine.makeWorkItem(intent(R::initial, std::nullopt), clock));
        std::vector<std::optional<std::string_view>> counters;
        for (const auto range : {T::today, T::week, T::month, T::allTime}) {
            const auto result = engine.enqueue(engine.makeWorkItem(intent(R::manual, std::set{range}), clock));
            EXPECT_EQ(result.outcome, RefreshEnqueueOutcome::appended);
            counters.push_back(overviewEnqueueCounter(result));
        }
        EXPECT_EQ(counters.front(), "overview_refresh.coalesce.followup_enqueued");
        EXPECT_EQ(counters.back(), std::nullopt);
        EXPECT_EQ(PerformanceTelemetry::snapshot().gauges.at(kOverviewQueueDepthGauge), 4);

        const auto result = engine.enqueue(engine.makeWorkItem(intent(R::manual, std::set{fifth}), clock));
        if (fifth == T::today) {
            EXPECT_EQ(result.outcome, RefreshEnqueueOutcome::overflowMerged);
            EXPECT_EQ(result.workItem.request.ranges, (Ranges{{T::allTime, T::today}}));
            EXPECT_EQ(overviewEnqueueCounter(result), "overview_refresh.coalesce.queue_overflow_merged");
        } else {
            EXPECT_EQ(result.outcome, RefreshEnqueueOutcome::replaced);
            EXPECT_EQ(overviewEnqueueCounter(result), "overview_refresh.coalesce.queue_replaced");
        }
        EXPECT_EQ(engine.pendingDepth(), 4);
    }
}

TEST_F(RefreshEngineTest, OverviewCountsEachEnqueueOutcome) {
    using R = OverviewRefreshReason;
    HeldRunner<OverviewRefreshIntent> runs;
    RefreshEngine<OverviewRefreshIntent> engine(overviewRefreshConfiguration({}), runs.runner());
    const auto enqueue = [&](R reason) {
        const auto result = engine.enqueue(engine.makeWorkItem(intent(reason, std::nullopt), clock));
        recordOverviewEnqueueOutcome(result);
        return overviewEnqueueCounter(result);
    };
    const auto before = PerformanceTelemetry::snapshot().counters;
    EXPECT_EQ(enqueue(R::initial), std::nullopt);  // idle: it runs at once
    mainThread.drain();
    EXPECT_EQ(enqueue(R::dbChange), "overview_refresh.coalesce.followup_enqueued");
    EXPECT_EQ(enqueue(R::dbChange), "overview_refresh.coalesce.followup_replaced");
    runs.finishOldest();  // the follow-up starts; nothing runs any more while it waits
    mainThread.drain();
    engine.stop();
    EXPECT_EQ(enqueue(R::manual), std::nullopt);
    const auto after = PerformanceTelemetry::snapshot().counters;
    const auto added = [&](const std::string& key) {
        const auto was = before.contains(key) ? before.at(key) : 0;
        return (after.contains(key) ? after.at(key) : 0) - was;
    };
    EXPECT_EQ(added("overview_refresh.coalesce.followup_enqueued"), 1);
    EXPECT_EQ(added("overview_refresh.coalesce.followup_replaced"), 1);
}

TEST_F(RefreshEngineTest, OverviewMergesReasonsRangesAndTimes) {
    using R = OverviewRefreshReason;
    using T = OverviewTimeRange;
    struct Case {
        const char* name;
        OverviewRefreshIntent older, newer;
        bool coalesces;
        R reason;
        Ranges ranges;
    };
    const std::vector<Case> cases{
        {"shared month covers all", intent(R::manual, std::set{T::week, T::month}),
         intent(R::manual, std::set{T::month, T::allTime, T::today}), true, R::manual, std::nullopt},
        {"two database changes need today only", intent(R::dbChange, std::nullopt),
         intent(R::dbChange, std::nullopt), true, R::dbChange, std::set{T::today}},
        {"manual over initial", intent(R::initial, std::nullopt), intent(R::manual, std::nullopt), true, R::manual,
         std::nullopt},
        {"foreground outranks manual", intent(R::manual, std::set{T::week}),
         intent(R::foreground, std::set{T::week, T::month}), true, R::foreground, std::set{T::week, T::month}},
        {"a change folds into anything", intent(R::manual, std::set{T::week}), intent(R::dbChange, std::set{T::month}),
         true, R::manual, std::set{T::week, T::month}},
        {"disjoint ranges stay apart", intent(R::manual, std::set{T::week}), intent(R::manual, std::set{T::month}),
         false, R::manual, std::set{T::week, T::month}},
    };
    const auto config = overviewRefreshConfiguration([] { return true; });
    for (const auto& c : cases) {
        auto older = c.older;
        older.enqueuedAt = clock;
        auto newer = c.newer;
        newer.generation = 42;
        newer.enqueuedAt = clock + 5;
        const RefreshWorkItem<OverviewRefreshIntent> a{3, older, clock}, b{4, newer, clock + 5};
        EXPECT_EQ(config.shouldCoalesce(a, b), c.coalesces) << c.name;
        const auto merged = config.mergeWorkItems(a, b);
        EXPECT_EQ(merged.request.reason, c.reason) << c.name;
        EXPECT_EQ(merged.request.ranges, c.ranges) << c.name;
        EXPECT_EQ(merged.generation, 4u) << c.name;
        EXPECT_EQ(merged.request.generation, 42u) << c.name;
        EXPECT_EQ(merged.enqueuedAt, clock) << c.name;
        EXPECT_EQ(merged.request.enqueuedAt, clock) << c.name;
    }

    bool alive = false;
    const auto gone = overviewRefreshConfiguration([&alive] { return alive; });
    const RefreshWorkItem<OverviewRefreshIntent> a{1, intent(R::dbChange, std::nullopt), clock},
        b{2, intent(R::manual, std::nullopt), clock + 1};
    EXPECT_FALSE(gone.shouldCoalesce(a, b));
    EXPECT_EQ(gone.mergeWorkItems(a, b).request, b.request);
}

template <typename Request>
Request mergedRequest(const RefreshEngineConfiguration<Request>& config, Request older, Request newer) {
    EXPECT_EQ(config.maxPendingDepth, 1);
    const RefreshWorkItem<Request> a{1, older, 10}, b{2, newer, 20};
    EXPECT_TRUE(config.shouldCoalesce(a, b));
    const auto merged = config.mergeWorkItems(a, b);
    EXPECT_EQ(merged.generation, 2u);
    EXPECT_EQ(merged.enqueuedAt, 10);
    return merged.request;
}

// A tab store's own fold of an older and a newer item.
template <typename Request>
Request mergedRequest(
    RefreshWorkItem<Request> (*merge)(const RefreshWorkItem<Request>&, const RefreshWorkItem<Request>&),
    Request older, Request newer) {
    const auto merged = merge({1, older, 10}, {2, newer, 20});
    EXPECT_EQ(merged.generation, 2u);
    EXPECT_EQ(merged.enqueuedAt, 10);
    return merged.request;
}

TEST_F(RefreshEngineTest, SingleSlotStoresKeepTheHigherRankedReason) {
    using I = InsightsRefreshReason;
    EXPECT_EQ(mergedRequest(insightsRefreshConfiguration(), I::manual, I::dbChange), I::manual);
    EXPECT_EQ(mergedRequest(insightsRefreshConfiguration(), I::initial, I::manual), I::initial);
    EXPECT_EQ(mergedRequest(insightsRefreshConfiguration(), I::foreground, I::manual), I::manual);

    using K = KeyboardStore::RefreshReason;
    EXPECT_EQ(mergedRequest(&KeyboardStore::merge, {K::manual}, {K::masteryRecompute}).reason, K::masteryRecompute);
    EXPECT_EQ(mergedRequest(&KeyboardStore::merge, {K::initial}, {K::masteryRecompute}).reason, K::initial);

    using TK = TrainingStore::RefreshReasonKind;
    const TrainingStore::RefreshReason first{TK::targetGraduated, "first"}, second{TK::targetGraduated, "second"};
    EXPECT_EQ(mergedRequest(&TrainingStore::merge, first, second), first);
    EXPECT_EQ(mergedRequest(&TrainingStore::merge, first, {TK::manual, ""}), first);
    EXPECT_EQ(mergedRequest(&TrainingStore::merge, {TK::foreground, ""}, first), first);

    using TR = TrendsStore::RefreshReason;
    const auto trends = mergedRequest(&TrendsStore::merge,
                                      TrendsStore::RefreshRequest{TR::dbChange, {TimeRange::sevenDays}},
                                      {TR::foreground, {TimeRange::all}});
    EXPECT_EQ(trends.reason, TR::foreground);
    EXPECT_EQ(trends.ranges, (std::set{TimeRange::sevenDays, TimeRange::all}));

    using P = ProblemWordsStore::RefreshReason;
    EXPECT_EQ(mergedRequest(&ProblemWordsStore::merge, P::dbChange, P::foreground), P::foreground);
}

}  // namespace
}  // namespace tarnwick
