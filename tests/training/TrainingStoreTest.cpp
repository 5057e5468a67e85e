#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "models/DatabaseQueryIntent.hpp"
#include "shared/CancellationError.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "training/TrainingStore.hpp"

namespace tarnwick {
namespace {

using Kind = TrainingStore::RefreshReasonKind;

TrainingFocusTarget trainingTarget(const std::string& glyph) {
    TrainingFocusTarget target;
    target.id = "1";
    target.plannedStepId = 1;
    target.rank = 1;
    target.glyph = glyph;
    return target;
}

// A store on fakes: loads run when the test runs the background jobs; the
// clock and the layout are plain values; deferred calls wait for `fireSleeps`.
struct TrainingStoreHarness {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    std::vector<std::function<void()>> sleeps;
    double clock = 100;
    std::string layout = "us";
    bool failing = false;
    bool filling = false;  // the one-time fills running while the user is idle
    bool withFastLoader = false;
    std::vector<std::string> loadedLayouts;  // one per full load, in order
    std::vector<DatabaseQueryIntent> loadIntents;  // the intent each full load reads with
    int fastLoads = 0;
    std::vector<TrainingSnapshot> applied;
    std::shared_ptr<TrainingStore> store;

    std::optional<TrainingSnapshot> cached;
    std::int64_t fingerprint = 7;  // what each full load reads before it loads
    // The drill nudge: the loader offers it whenever `drilledEnough` and it
    // has not shown on `today`, as the real one does.
    bool drilledEnough = false;
    std::string today = "2026-12-18";
    std::optional<std::string> lastNudgeDate;

    explicit TrainingStoreHarness(bool fast = false, std::optional<TrainingSnapshot> cache = std::nullopt)
        : withFastLoader(fast), cached(std::move(cache)) {
        TrainingStore::Dependencies deps;
        if (cached) {
            deps.readStartupCache = [this](DatabaseManager*, const std::string&) { return cached; };
            deps.loadMistypePairs = [](DatabaseManager*, const std::vector<TrainingFocusTarget>& targets,
                                       const std::string&) {
                std::map<std::string, std::vector<TrainingFocusMistypePair>> pairs;
                for (const auto& target : targets) pairs[target.id] = {{"teh", "the"}};
                return pairs;
            };
        }
        deps.mainThread = &main;
        deps.currentLayoutID = [this] { return layout; };
        deps.now = [this] { return clock; };
        deps.historyFillsRunning = [this] { return filling; };
        deps.runInBackground = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        deps.sleep = [this](std::uint64_t, std::stop_token, std::function<void()> done) {
            sleeps.push_back(std::move(done));
        };
        deps.didApply = [this](const TrainingSnapshot& snapshot) { applied.push_back(snapshot); };
        deps.todayKey = [this] { return today; };
        deps.readChangeFingerprint = [this](DatabaseManager*) { return std::optional<std::int64_t>(fingerprint); };
        deps.lastDrillNudgeDate = [this] { return lastNudgeDate; };
        deps.setLastDrillNudgeDate = [this](const std::string& day) { lastNudgeDate = day; };
        deps.snapshotLoader = [this](DatabaseManager*, const TrainingStore::LoadContext& context, std::stop_token stop) {
            if (stop.stop_requested()) throw CancellationError();
            if (failing) throw std::runtime_error("disk I/O error");
            loadedLayouts.push_back(context.layoutID);
            loadIntents.push_back(currentDatabaseQueryIntent());
            TrainingSnapshot snapshot;
            snapshot.layoutID = context.layoutID;
            snapshot.loadedAtMs = static_cast<std::int64_t>(loadedLayouts.size());
            snapshot.targets.push_back(trainingTarget("full"));
            snapshot.shouldShowDrillNudge = drilledEnough && context.lastDrillNudgeDate != context.todayKey;
            return snapshot;
        };
        if (withFastLoader) {
            deps.fastSnapshotLoader = [this](DatabaseManager*, const TrainingStore::LoadContext& context,
                                             std::stop_token) -> std::optional<TrainingSnapshot> {
                ++fastLoads;
                TrainingSnapshot snapshot;
                snapshot.layoutID = context.layoutID;
                snapshot.targets.push_back(trainingTarget("fast"));
                return snapshot;
            };
        }
        store = TrainingStore::create(std::move(deps));
    }

    // Runs the queued background jobs (in order) and what they post.
    void runJobs() {
        auto due = std::move(jobs);
        jobs.clear();
        for (auto& job : due) job();
        main.drain();
    }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            main.drain();
            if (jobs.empty()) return;
            runJobs();
        }
    }
    void fireSleeps() {
        auto due = std::move(sleeps);
        sleeps.clear();
        for (auto& sleep : due) sleep();
        main.drain();
    }
    void startLoaded() {
        store->start();
        settle();
        loadedLayouts.clear();
    }
};

TEST(TrainingStore, StartTwiceStartsOnceAndTheFastSnapshotPrecedesTheFullOne) {
    TrainingStoreHarness h(true);
    EXPECT_TRUE(h.store->start());
    EXPECT_FALSE(h.store->start());
    h.settle();
    ASSERT_EQ(h.loadedLayouts.size(), 1u);
    EXPECT_EQ(h.fastLoads, 1);
    ASSERT_EQ(h.applied.size(), 2u);
    EXPECT_EQ(h.applied[0].targets[0].glyph, "fast");
    EXPECT_EQ(h.applied[1].targets[0].glyph, "full");
    EXPECT_EQ(h.store->snapshot()->targets[0].glyph, "full");
    EXPECT_FALSE(h.store->isRefreshing());
}

TEST(TrainingStore, FastSnapshotArrivingAfterTheFullOneIsDropped) {
    TrainingStoreHarness h(true);
    h.store->start();
    h.main.drain();
    ASSERT_EQ(h.jobs.size(), 2u);  // fast, then full
    h.jobs[1]();
    h.main.drain();
    h.jobs[0]();
    h.main.drain();
    h.jobs.clear();
    EXPECT_EQ(h.store->snapshot()->targets[0].glyph, "full");
}

// Seconds after the last published full refresh, and whether the request loads.
struct ThrottleCase {
    Kind kind;
    double after;
    bool loads;
};

TEST(TrainingStore, ThrottleMeasuresFromTheLastPublishedRefresh) {
    const ThrottleCase cases[] = {
        {Kind::dbChange, 0.5, false},  {Kind::dbChange, 1.0, true},   {Kind::foreground, 1.0, false},
        {Kind::foreground, 2.0, true}, {Kind::manual, 0.1, true},     {Kind::targetGraduated, 0.1, true},
        {Kind::initial, 0.1, true},
    };
    for (const auto& c : cases) {
        TrainingStoreHarness h;
        h.startLoaded();
        h.clock += c.after;
        h.store->requestRefresh(c.kind);
        h.settle();
        EXPECT_EQ(h.loadedLayouts.size(), c.loads ? 1u : 0u)
            << rawValue(c.kind) << " after " << c.after << " s";
    }
}

TEST(TrainingStore, DroppedDbChangeLeavesOneTrailingRefreshAtTheWindowsEnd) {
    TrainingStoreHarness h;
    h.startLoaded();
    h.clock += 0.3;
    h.store->requestRefresh(Kind::dbChange);
    h.store->requestRefresh(Kind::dbChange);
    h.settle();
    EXPECT_TRUE(h.loadedLayouts.empty());
    ASSERT_EQ(h.sleeps.size(), 1u);
    h.fireSleeps();
    h.settle();
    EXPECT_EQ(h.loadedLayouts.size(), 1u);
}

// While the fills rewrite the history, the changes they commit load the tab
// once in 30 s, the last of them at the window's end; then the usual spacing.
TEST(TrainingStore, WhileTheFillsRunChangesLoadThirtySecondsApart) {
    TrainingStoreHarness h;
    h.startLoaded();
    h.filling = true;
    for (const double after : {1.0, 10.0, 18.0}) {
        h.clock += after;
        h.store->requestRefresh(Kind::dbChange);
        h.settle();
    }
    EXPECT_TRUE(h.loadedLayouts.empty());
    ASSERT_EQ(h.sleeps.size(), 1u);
    h.clock += 1.0;
    h.fireSleeps();
    h.settle();
    EXPECT_EQ(h.loadedLayouts.size(), 1u);

    h.filling = false;
    h.clock += 1.0;
    h.store->requestRefresh(Kind::dbChange);
    h.settle();
    EXPECT_EQ(h.loadedLayouts.size(), 2u);
}

TEST(TrainingStore, RequestsDuringARefreshYieldExactlyOneMoreWithTheHighestReason) {
    EXPECT_EQ(TrainingStore::merge({1, {Kind::initial, {}}, 5}, {2, {Kind::dbChange, {}}, 6}).request.kind, Kind::initial);
    EXPECT_EQ(TrainingStore::merge({1, {Kind::dbChange, {}}, 5}, {2, {Kind::manual, {}}, 6}).request.kind, Kind::manual);
    const auto tie = TrainingStore::merge({1, {Kind::manual, {}}, 5}, {2, {Kind::targetGraduated, "sfb"}, 4});
    EXPECT_EQ(tie.request.kind, Kind::manual);
    EXPECT_EQ(tie.generation, 2u);
    EXPECT_EQ(tie.enqueuedAt, 4);

    TrainingStoreHarness h;
    h.startLoaded();
    h.store->requestRefresh(Kind::manual);
    h.main.drain();
    ASSERT_TRUE(h.store->isRefreshing());
    h.store->requestRefresh(Kind::manual);
    h.store->requestRefresh(Kind::targetGraduated);
    h.store->requestRefresh(Kind::manual);
    h.settle();
    EXPECT_EQ(h.loadedLayouts.size(), 2u);
}

// The first load decides what the tab shows first: its reads go to the foreground lane.
TEST(TrainingStore, TheFirstLoadReadsInTheForegroundAndLaterOnesInTheBackground) {
    TrainingStoreHarness h;
    h.store->start();
    h.settle();
    h.store->requestRefresh(Kind::manual);
    h.settle();
    EXPECT_EQ(h.loadIntents, (std::vector{DatabaseQueryIntent::foreground, DatabaseQueryIntent::background}));
}

TEST(TrainingStore, LayoutSwitchClearsTheSnapshotBeforeQueueing) {
    TrainingStoreHarness h;
    h.startLoaded();
    ASSERT_EQ(h.store->snapshot()->layoutID, "us");
    h.layout = "de";
    h.clock += 0.1;  // a dbChange this soon would be throttled if the old snapshot stayed
    h.store->requestRefresh(Kind::dbChange);
    EXPECT_FALSE(h.store->snapshot().has_value());
    h.settle();
    ASSERT_EQ(h.loadedLayouts, std::vector<std::string>{"de"});
    EXPECT_EQ(h.store->snapshot()->layoutID, "de");
}

TEST(TrainingStore, StopDiscardsTheRefreshInFlightAndIgnoresLaterRequests) {
    TrainingStoreHarness h;
    h.store->start();
    h.main.drain();
    ASSERT_TRUE(h.store->isRefreshing());
    h.store->stop();
    EXPECT_FALSE(h.store->isRefreshing());
    h.settle();
    EXPECT_FALSE(h.store->snapshot().has_value());
    h.store->requestRefresh(Kind::manual);
    EXPECT_TRUE(h.jobs.empty());
    // Started again, it loads anew.
    EXPECT_TRUE(h.store->start());
    h.settle();
    EXPECT_TRUE(h.store->snapshot().has_value());
}

TEST(TrainingStore, DrillNudgeShowsOncePerDayAndOnlyFromAnAppliedSnapshot) {
    TrainingStoreHarness h;
    h.drilledEnough = true;
    // A refresh stopped before it lands leaves the day's nudge to come.
    h.store->start();
    h.main.drain();
    h.store->stop();
    h.settle();
    EXPECT_FALSE(h.store->showDrillNudge());
    EXPECT_FALSE(h.lastNudgeDate.has_value());

    h.store->start();
    h.settle();
    EXPECT_TRUE(h.store->showDrillNudge());
    EXPECT_EQ(h.lastNudgeDate, "2026-12-18");

    // A later snapshot without the nudge leaves the flag to the tab.
    h.drilledEnough = false;
    h.store->requestRefresh(Kind::manual);
    h.settle();
    EXPECT_TRUE(h.store->showDrillNudge());

    // Dismissed, it stays away for the rest of the day and returns the next.
    h.store->setShowDrillNudge(false);
    h.drilledEnough = true;
    h.store->requestRefresh(Kind::manual);
    h.settle();
    EXPECT_FALSE(h.store->showDrillNudge());
    h.today = "2026-12-19";
    h.store->requestRefresh(Kind::manual);
    h.settle();
    EXPECT_TRUE(h.store->showDrillNudge());
    EXPECT_EQ(h.lastNudgeDate, "2026-12-19");
}

TEST(TrainingStore, FailedLoadKeepsTheSnapshotAndReportsTheError) {
    TrainingStoreHarness h;
    h.startLoaded();
    h.failing = true;
    h.store->requestRefresh(Kind::manual);
    h.settle();
    ASSERT_TRUE(h.store->lastErrorMessage().has_value());
    EXPECT_NE(h.store->lastErrorMessage()->find("disk I/O error"), std::string::npos);
    ASSERT_TRUE(h.store->snapshot().has_value());
    EXPECT_EQ(h.store->snapshot()->targets[0].glyph, "full");
    EXPECT_FALSE(h.store->isRefreshing());
}

TEST(TrainingStore, HydrationShowsOnlyTheCurrentLayoutsCacheWhileNothingIsShown) {
    TrainingStoreHarness h;
    TrainingSnapshot cached;
    cached.layoutID = "de";
    h.store->hydrate(cached);
    EXPECT_FALSE(h.store->snapshot().has_value());
    cached.layoutID = "us";
    h.store->hydrate(cached);
    ASSERT_TRUE(h.store->snapshot().has_value());
    // A hydrated snapshot is no full refresh: the first dbChange still loads.
    h.store->requestRefresh(Kind::dbChange);
    h.settle();
    EXPECT_EQ(h.loadedLayouts.size(), 1u);
}

TEST(TrainingStore, StartShowsTheCachedTargetsBeforeTheFirstRefresh) {
    TrainingSnapshot cache;
    cache.layoutID = "us";
    cache.targets.push_back(trainingTarget("cached"));
    TrainingStoreHarness h(false, cache);
    h.store->start();
    h.main.drain();
    ASSERT_EQ(h.jobs.size(), 2u);  // the cache read, then the full load
    h.jobs[0]();
    h.main.drain();
    ASSERT_TRUE(h.store->snapshot().has_value());
    EXPECT_EQ(h.store->snapshot()->targets[0].glyph, "cached");
    EXPECT_TRUE(h.applied.empty());  // a hydrated snapshot is not written back
    h.jobs[1]();
    h.jobs.clear();
    h.main.drain();
    EXPECT_EQ(h.store->snapshot()->targets[0].glyph, "full");
}

TEST(TrainingStore, CachedTargetsGetTheirMistypesUnlessARefreshCameFirst) {
    TrainingSnapshot cache;
    cache.layoutID = "us";
    cache.loadedAtMs = 50;
    cache.targets.push_back(trainingTarget("cached"));
    for (const bool refreshFirst : {false, true}) {
        TrainingStoreHarness h(false, cache);
        h.store->start();
        h.main.drain();
        h.jobs[0]();  // the cache read
        h.main.drain();
        ASSERT_EQ(h.jobs.size(), 3u) << "the cache read, the full load, then the cached targets' evidence";
        if (refreshFirst) {
            h.jobs[1]();
            h.main.drain();
        }
        h.jobs[2]();
        h.jobs.clear();
        h.main.drain();
        const auto& pairs = h.store->snapshot()->mistypePairsByTargetId;
        if (refreshFirst) {
            EXPECT_EQ(h.store->snapshot()->targets[0].glyph, "full");
            EXPECT_TRUE(pairs.empty());
        } else {
            EXPECT_EQ(h.store->snapshot()->targets[0].glyph, "cached");
            ASSERT_EQ(pairs.count("1"), 1u);
            EXPECT_EQ(pairs.at("1").front().mistyped, "teh");
            EXPECT_TRUE(h.applied.empty());  // the cache is not written back
        }
    }
}

// The open session's fast snapshot is for a start that finds nothing cached:
// it waits for the cache's read, and a cached snapshot leaves it out.
TEST(TrainingStore, TheFastSnapshotWaitsForTheCacheAndRunsOnlyWithoutOne) {
    TrainingSnapshot cache;
    cache.layoutID = "us";
    cache.targets.push_back(trainingTarget("cached"));
    for (const bool found : {true, false}) {
        TrainingStoreHarness h(true, cache);
        if (!found) h.cached.reset();
        h.store->start();
        h.main.drain();
        ASSERT_EQ(h.jobs.size(), 2u) << "the cache read and the full load";
        auto read = std::move(h.jobs.front());
        h.jobs.erase(h.jobs.begin());
        read();
        h.main.drain();
        ASSERT_EQ(h.jobs.size(), 2u) << "the full load, then the cached targets' evidence or the fast load";
        h.jobs[1]();
        h.main.drain();
        EXPECT_EQ(h.fastLoads, found ? 0 : 1) << found;
        EXPECT_EQ(h.store->snapshot()->targets[0].glyph, found ? "cached" : "fast") << found;
        h.jobs[0]();
        h.jobs.clear();
        h.main.drain();
        EXPECT_EQ(h.store->snapshot()->targets[0].glyph, "full") << found;
    }
}

TEST(TrainingStoreTest, AnObservedStateTheLastLoadAlreadyReadLoadsNothing) {
    // At start the observation delivers the state the first load reads.
    TrainingStoreHarness h;
    h.store->start();
    h.store->databaseChanged(7);  // arrives while the first load is queued
    h.settle();
    EXPECT_EQ(h.loadedLayouts.size(), 1u);
    h.clock += 10;
    h.store->databaseChanged(7);
    h.settle();
    EXPECT_EQ(h.loadedLayouts.size(), 1u);

    // A commit since: one more load, also when it arrives during a load.
    h.fingerprint = 8;
    h.store->databaseChanged(8);
    h.settle();
    h.fireSleeps();
    h.settle();
    EXPECT_EQ(h.loadedLayouts.size(), 2u);
    h.clock += 10;
    h.store->requestRefresh(Kind::manual);
    h.store->databaseChanged(9);  // held until the manual load (which read 8) ends
    h.settle();
    h.fireSleeps();
    h.settle();
    EXPECT_EQ(h.loadedLayouts.size(), 4u);
}

}  // namespace
}  // namespace tarnwick
