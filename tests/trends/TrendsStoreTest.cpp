#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/CancellationError.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/support/Telemetry.hpp"
#include "trends/TrendsStore.hpp"

namespace tarnwick {
namespace {

using Reason = TrendsStore::RefreshReason;

std::string label(TimeRange range) { return std::string(rawValue(range)); }

// A store on fakes: loads run when the test runs the background jobs, the
// clock and the layout are plain values, deferred calls wait for `fireSleeps`.
struct StoreHarness {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> sleeps;
    double clock = 100;
    std::string layout = "us";
    std::set<TimeRange> failing;
    // The ranges each refresh loaded, and the layout it loaded them for.
    struct Batch {
        std::string layout;
        std::set<TimeRange> ranges;
    };
    std::vector<Batch> batches;
    int loads = 0;
    std::shared_ptr<TrendsStore> store;

    StoreHarness() {
        TrendsStore::Dependencies deps;
        deps.mainThread = &main;
        deps.currentLayoutID = [this] { return layout; };
        deps.now = [this] { return clock; };
        deps.runInBackground = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        deps.sleep = [this](std::uint64_t ns, std::stop_token, std::function<void()> done) {
            sleeps.emplace_back(ns, std::move(done));
        };
        deps.snapshotLoader = [this](DatabaseManager*, TimeRange range, const std::string& layoutID,
                                     std::stop_token stop) {
            if (stop.stop_requested()) throw CancellationError();
            if (failing.contains(range)) throw std::runtime_error("disk I/O error");
            ++loads;
            batches.back().layout = layoutID;
            batches.back().ranges.insert(range);
            auto snapshot = TrendRangeSnapshot::empty(range);
            snapshot.hasData = true;
            snapshot.accData = {{0, layoutID + "-" + label(range), double(loads)}};
            snapshot.loadedAt = std::chrono::system_clock::time_point(std::chrono::seconds(loads));
            return snapshot;
        };
        store = TrendsStore::create(std::move(deps));
    }

    // Runs the waiting loads of the refresh in flight and delivers them.
    void finishLoads() {
        auto due = std::move(jobs);
        jobs.clear();
        if (!due.empty()) batches.emplace_back();
        for (auto& job : due) job();
        if (!due.empty() && batches.back().ranges.empty()) batches.pop_back();  // every load was cancelled
        main.drain();
    }
    // Refreshes and their follow-ups until nothing is left to run.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            main.drain();
            if (jobs.empty()) return;
            finishLoads();
        }
    }
    void fireSleeps() {
        auto due = std::move(sleeps);
        sleeps.clear();
        for (auto& sleep : due) sleep.second();
    }
    // Started and fully loaded for the current layout.
    void startLoaded() {
        store->start();
        settle();
        batches.clear();
    }
    std::set<TimeRange> loadedRanges() const {
        std::set<TimeRange> ranges;
        for (const auto& entry : store->snapshots()) ranges.insert(entry.first);
        return ranges;
    }
};

const std::set<TimeRange> kOtherThree{TimeRange::thirtyDays, TimeRange::ninetyDays, TimeRange::all};
const std::set<TimeRange> kAllRanges{TimeRange::sevenDays, TimeRange::thirtyDays, TimeRange::ninetyDays,
                                     TimeRange::all};

TEST(TrendsStore, FirstStartLoadsTheSelectedRangeThenTheOtherThreeOnce) {
    StoreHarness h;
    EXPECT_FALSE(h.store->currentSnapshot().hasData);
    // The tab's first show: start, then a foreground request for the same range.
    h.store->start();
    h.store->requestRefresh(Reason::foreground, std::set{TimeRange::sevenDays});
    h.settle();

    ASSERT_EQ(h.batches.size(), 2u);
    EXPECT_EQ(h.batches[0].ranges, std::set{TimeRange::sevenDays});
    EXPECT_EQ(h.batches[1].ranges, kOtherThree);
    EXPECT_EQ(h.loads, 4);  // the selected range is not loaded twice
    EXPECT_EQ(h.loadedRanges(), kAllRanges);
    EXPECT_TRUE(h.store->hasLoadedSnapshot());
    EXPECT_FALSE(h.store->isRefreshing());
    EXPECT_EQ(h.store->activeLayoutID(), "us");
    EXPECT_TRUE(h.store->currentSnapshot().hasData);

    // Started again after a stop: no second initial refresh.
    h.store->stop();
    h.store->start();
    h.settle();
    EXPECT_EQ(h.loads, 4);
}

TEST(TrendsStore, DatabaseChangesAreIgnoredBeforeThePublishThenThrottledOrDeferred) {
    struct Case {
        double secondsAfterPublish;
        bool refreshesAtOnce;
        std::optional<double> deferredSeconds;
    };
    for (const Case c : {Case{0.5, false, 0.4}, Case{1.0, true, std::nullopt}}) {
        SCOPED_TRACE(c.secondsAfterPublish);
        StoreHarness h;
        h.store->start();
        h.main.drain();
        h.store->requestRefresh(Reason::dbChange);  // before the first publish
        h.settle();
        EXPECT_EQ(h.loads, 1 + 3);
        EXPECT_TRUE(h.sleeps.empty());
        h.batches.clear();

        h.clock += c.secondsAfterPublish;
        h.store->requestRefresh(Reason::dbChange);
        if (!c.refreshesAtOnce) h.store->requestRefresh(Reason::dbChange);  // inside the gate: adds nothing
        h.settle();
        EXPECT_EQ(h.batches.size(), c.refreshesAtOnce ? 1u : 0u);
        if (c.refreshesAtOnce) {
            EXPECT_EQ(h.batches[0].ranges, kAllRanges);
            continue;
        }
        ASSERT_EQ(h.sleeps.size(), 1u);
        EXPECT_NEAR(double(h.sleeps[0].first) / 1e9, *c.deferredSeconds, 1e-6);
        h.fireSleeps();
        h.settle();
        ASSERT_EQ(h.batches.size(), 1u);  // the change is refreshed at the gate's end
        EXPECT_EQ(h.batches[0].ranges, kAllRanges);
    }
}

TEST(TrendsStore, StopDropsAWaitingDeferredRefresh) {
    StoreHarness h;
    h.startLoaded();
    h.clock += 0.2;
    h.store->requestRefresh(Reason::dbChange);
    ASSERT_TRUE(h.store->hasDeferredDbRefresh());
    h.store->stop();
    h.fireSleeps();
    h.settle();
    EXPECT_TRUE(h.batches.empty());
}

TEST(TrendsStore, ForegroundIsDroppedOnlyWhileTheSelectedRangeIsFresh) {
    StoreHarness h;
    h.startLoaded();
    h.clock += 1.0;
    h.store->requestRefresh(Reason::foreground, std::set{TimeRange::sevenDays});
    h.settle();
    EXPECT_TRUE(h.batches.empty());
    h.clock += 0.5;
    h.store->requestRefresh(Reason::foreground, std::set{TimeRange::sevenDays});
    h.settle();
    ASSERT_EQ(h.batches.size(), 1u);
    EXPECT_EQ(h.batches[0].ranges, std::set{TimeRange::sevenDays});
}

TEST(TrendsStore, RequestsWaitingBehindARefreshMergeIntoOne) {
    StoreHarness h;
    h.startLoaded();
    h.clock += 2;
    h.store->requestRefresh(Reason::manual, std::set{TimeRange::ninetyDays});
    h.main.drain();  // running, its load waiting
    ASSERT_TRUE(h.store->isRefreshing());
    h.store->requestRefresh(Reason::manual, std::set{TimeRange::thirtyDays});
    h.store->requestRefresh(Reason::foreground, std::set{TimeRange::sevenDays});
    h.settle();
    ASSERT_EQ(h.batches.size(), 2u);
    EXPECT_EQ(h.batches[1].ranges, (std::set{TimeRange::sevenDays, TimeRange::thirtyDays}));
}

TEST(TrendsStore, MergeKeepsTheHigherReasonTheUnionTheNewerGenerationAndTheEarlierTime) {
    using Item = RefreshWorkItem<TrendsStore::RefreshRequest>;
    struct Case {
        Reason older, newer, merged;
    };
    for (const Case c : {Case{Reason::manual, Reason::foreground, Reason::manual},
                         Case{Reason::initial, Reason::manual, Reason::initial},
                         Case{Reason::dbChange, Reason::dbChange, Reason::dbChange},
                         Case{Reason::dbChange, Reason::foreground, Reason::foreground}}) {
        const Item older{3, {c.older, {TimeRange::thirtyDays}}, 10.0};
        const Item newer{4, {c.newer, {TimeRange::sevenDays}}, 12.0};
        const Item merged = TrendsStore::merge(older, newer);
        EXPECT_EQ(merged.request.reason, c.merged);
        EXPECT_EQ(merged.request.ranges, (std::set{TimeRange::sevenDays, TimeRange::thirtyDays}));
        EXPECT_EQ(merged.generation, 4u);
        EXPECT_EQ(merged.enqueuedAt, 10.0);
    }
}

TEST(TrendsStore, ALayoutSwitchKeepsNoRangeOfTheOldLayout) {
    // Switched before the request: the snapshots go at once.
    {
        StoreHarness h;
        h.startLoaded();
        h.layout = "de";
        h.store->requestRefresh(Reason::foreground, std::set{TimeRange::sevenDays});
        EXPECT_TRUE(h.store->snapshots().empty());
        EXPECT_FALSE(h.store->currentSnapshot().hasData);
        EXPECT_EQ(h.store->activeLayoutID(), "de");
        h.settle();
        EXPECT_EQ(h.loadedRanges(), std::set{TimeRange::sevenDays});
    }
    // Switched between the request and its run: the publish drops the rest.
    {
        StoreHarness h;
        h.startLoaded();
        h.store->requestRefresh(Reason::manual, std::set{TimeRange::thirtyDays});
        h.layout = "de";
        h.main.drain();
        h.finishLoads();
        ASSERT_EQ(h.batches.size(), 1u);
        EXPECT_EQ(h.batches[0].layout, "de");
        EXPECT_EQ(h.loadedRanges(), std::set{TimeRange::thirtyDays});
        EXPECT_EQ(h.store->activeLayoutID(), "de");
        EXPECT_EQ(h.store->snapshots().at(TimeRange::thirtyDays).accData[0].date, "de-30d");
    }
}

TEST(TrendsStore, OneFailingRangeKeepsEverySnapshotAndReportsTheError) {
    StoreHarness h;
    h.startLoaded();
    const auto before = h.store->snapshots();
    const auto refreshedAt = h.store->lastRefreshAt();
    const auto failedBefore = test::telemetryCounter("trends_refresh.failed|reason=manual");
    h.failing = {TimeRange::thirtyDays};
    h.clock += 5;
    h.store->requestRefresh(Reason::manual, std::set{TimeRange::sevenDays, TimeRange::thirtyDays,
                                                     TimeRange::ninetyDays});
    h.settle();
    EXPECT_EQ(h.store->lastErrorMessage(), "disk I/O error");
    EXPECT_EQ(test::telemetryCounter("trends_refresh.failed|reason=manual"), failedBefore + 1);
    EXPECT_FALSE(h.store->isRefreshing());
    EXPECT_EQ(h.store->lastRefreshAt(), refreshedAt);
    for (const auto& [range, snapshot] : before) {
        EXPECT_EQ(h.store->snapshots().at(range).accData, snapshot.accData) << label(range);
    }

    // The next refresh clears the message as it starts.
    h.failing.clear();
    h.store->requestRefresh(Reason::manual, std::set{TimeRange::all});
    h.main.drain();
    EXPECT_TRUE(h.store->isRefreshing());
    EXPECT_FALSE(h.store->lastErrorMessage());
    h.settle();
}

TEST(TrendsStore, AStopDuringARefreshPublishesNothing) {
    StoreHarness h;
    const auto failedBefore = test::telemetryCounter("trends_refresh.failed|reason=initial");
    h.store->start();
    h.main.drain();
    ASSERT_TRUE(h.store->isRefreshing());
    ASSERT_FALSE(h.jobs.empty());
    h.store->stop();
    EXPECT_FALSE(h.store->isRefreshing());
    h.settle();  // the loads see the stop
    EXPECT_TRUE(h.store->snapshots().empty());
    EXPECT_FALSE(h.store->hasLoadedSnapshot());
    EXPECT_FALSE(h.store->lastErrorMessage());
    EXPECT_EQ(h.loads, 0);
    EXPECT_EQ(test::telemetryCounter("trends_refresh.failed|reason=initial"), failedBefore);

    // Requests while stopped do nothing; a new start asks for the initial refresh again.
    h.store->requestRefresh(Reason::manual, kAllRanges);
    h.settle();
    EXPECT_EQ(h.loads, 0);
    h.store->start();
    h.settle();
    EXPECT_EQ(h.loadedRanges(), kAllRanges);
}

TEST(TrendsStore, ARefreshStoppedUnderARestartedStoreLeavesTheNewRefreshAlone) {
    StoreHarness h;
    h.store->start();
    h.main.drain();
    auto stale = std::move(h.jobs);  // the first refresh's load, still running
    h.jobs.clear();
    h.store->stop();
    h.store->start();
    h.main.drain();
    ASSERT_TRUE(h.store->isRefreshing());
    for (auto& job : stale) job();  // ends after the restart
    h.main.drain();
    EXPECT_TRUE(h.store->isRefreshing());
    EXPECT_TRUE(h.store->snapshots().empty());
    h.settle();
    EXPECT_EQ(h.loadedRanges(), kAllRanges);
    EXPECT_FALSE(h.store->isRefreshing());
}

TEST(TrendsStore, SelectingARangeLoadsItOnlyWhenItHasNoSnapshot) {
    StoreHarness h;
    h.store->start();
    h.main.drain();
    h.finishLoads();  // the initial refresh of 7d only
    h.store->stop();  // the follow-up for the other three is dropped
    h.store->start();
    h.batches.clear();

    h.store->selectRange(TimeRange::sevenDays);
    h.settle();
    EXPECT_TRUE(h.batches.empty());
    h.store->selectRange(TimeRange::ninetyDays);
    EXPECT_EQ(h.store->selectedRange(), TimeRange::ninetyDays);
    EXPECT_FALSE(h.store->currentSnapshot().hasData);
    h.settle();
    ASSERT_EQ(h.batches.size(), 1u);
    EXPECT_EQ(h.batches[0].ranges, std::set{TimeRange::ninetyDays});
    EXPECT_TRUE(h.store->currentSnapshot().hasData);
}

TEST(TrendsStore, ARefreshIsTimedUnderItsReason) {
    StoreHarness h;
    h.store->start();
    h.main.drain();
    h.clock += 0.4;  // the loads take 400 ms
    const auto slowBefore = test::telemetryCounter("trends_refresh.slow|reason=initial");
    h.finishLoads();
    EXPECT_EQ(test::telemetryCounter("trends_refresh.slow|reason=initial"), slowBefore + 1);
    const auto samples = PerformanceTelemetry::snapshot().samples;
    ASSERT_TRUE(samples.contains("trends_refresh.total_ms|reason=initial"));
    EXPECT_NEAR(samples.at("trends_refresh.total_ms|reason=initial").back(), 400, 1e-6);
    EXPECT_TRUE(samples.contains("trends_refresh.query_ms|reason=initial"));
    EXPECT_TRUE(samples.contains("trends_refresh.publish_ms|reason=initial"));
}

}  // namespace
}  // namespace tarnwick
