#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/PerformanceOptimizationSession.hpp"
#include "models/DatabaseManager.hpp"
#include "overview/OverviewAggregationEngine.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewSnapshotCodec.hpp"
#include "overview/OverviewStore.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick {
namespace overview_store_test {

using Reason = OverviewStore::RefreshReason;
using Range = OverviewTimeRange;
using test::telemetryCounter;

// A snapshot whose every range shows `wpm` over `words` words.
OverviewSnapshot overviewOf(double wpm, std::int64_t updatedAtMs = 1'000, double words = 10) {
    OverviewSnapshot snapshot;
    for (const auto range : kAllOverviewTimeRanges) {
        OverviewData data;
        data.wpm = wpm;
        data.hasWpmData = wpm > 0;
        data.words = words;
        snapshot.byRange[range] = data;
    }
    snapshot.updatedAtMs = updatedAtMs;
    return snapshot;
}

[[noreturn]] void throwClosed() {
    throw DatabaseManager::unavailableError(DatabaseManager::LifecycleState::closed);
}

class MemoryAggregationStateStore final : public OverviewAggregationStateStore {
public:
    std::optional<OverviewAggregationPersistedState> load() override { return state; }
    void save(const OverviewAggregationPersistedState& s) override { state = s; }
    void clear() override { state.reset(); }
    std::optional<OverviewAggregationPersistedState> state;
};

// A store on fakes: background jobs run when the test settles, the clock is
// a value, sleeps wait for `fireSleeps`, every loader answers from fields.
struct OverviewHarness {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> sleeps;
    OverviewStore::Clock::time_point clock{std::chrono::seconds(1'800'000'000)};
    std::string layout = "us";
    PerformanceFeatureFlagsSnapshot flags;
    PerformanceOptimizationSession session;
    std::map<std::string, std::string> settings;  // the settings table
    bool fillsRunning = false;                     // the one-time fills rewrite the history

    // Loader answers; a set `...Error` makes the loader throw it.
    std::function<std::optional<OverviewSnapshot>()> projected = [] { return std::optional<OverviewSnapshot>(); };
    std::function<OverviewSnapshot()> refreshed = [] { return overviewOf(70); };
    std::function<OverviewSnapshot()> canonical = [] { return overviewOf(50); };
    std::function<OverviewSnapshot()> lightweight = [] { return overviewOf(40); };
    std::function<std::vector<PlannedStep>()> steps = [] { return std::vector<PlannedStep>{}; };
    std::map<std::string, double> masteryByValue;
    std::vector<std::string> masteryLookups;
    int canonicalLoads = 0, projectionRefreshes = 0, lightweightLoads = 0, projectionLoads = 0;
    std::vector<std::set<Range>> rangeLoads;
    std::shared_ptr<MemoryAggregationStateStore> aggregationState = std::make_shared<MemoryAggregationStateStore>();
    std::shared_ptr<OverviewAggregationEngine> aggregation;
    std::shared_ptr<OverviewStore> store;

    explicit OverviewHarness(std::function<void(OverviewStore::Dependencies&)> adjust = {}) {
        flags.overviewIncrementalEnabled = true;
        aggregation = std::make_shared<OverviewAggregationEngine>(
            aggregationState, [this] { return canonical(); },
            [this](const std::set<Range>& ranges) {
                auto all = canonical().byRange;
                std::erase_if(all, [&](const auto& entry) { return !ranges.contains(entry.first); });
                return all;
            });
        OverviewStore::Dependencies deps;
        DatabaseManager::Dependencies database;
        database.secretStore = std::make_shared<InMemorySecretStore>();
        database.databasePath = "/nonexistent/overview-store-test.sqlite";
        deps.db = DatabaseManager::create(std::move(database));  // never opened: every read is refused
        deps.mainThread = &main;
        deps.optimizationSession = &session;
        deps.featureFlagsProvider = [this] { return flags; };
        deps.currentLayoutID = [this] { return layout; };
        deps.now = [this] { return clock; };
        deps.historyFillsRunning = [this] { return fillsRunning; };
        deps.runInBackground = [this](TaskPriority, std::function<void()> job) { jobs.push_back(std::move(job)); };
        deps.sleep = [this](std::uint64_t ns, std::stop_token, std::function<void()> done) {
            sleeps.emplace_back(ns, std::move(done));
        };
        deps.snapshotLoader = [this](DatabaseManager&, std::int64_t) {
            ++canonicalLoads;
            return canonical();
        };
        deps.rangeLoader = [this](DatabaseManager&, const std::set<Range>& ranges, std::int64_t) {
            rangeLoads.push_back(ranges);
            auto all = canonical().byRange;
            std::erase_if(all, [&](const auto& entry) { return !ranges.contains(entry.first); });
            return all;
        };
        deps.lightweightSnapshotLoader = [this](DatabaseManager&, std::int64_t) {
            ++lightweightLoads;
            return lightweight();
        };
        deps.projectionSnapshotLoader = [this](const std::string&) {
            ++projectionLoads;
            return projected();
        };
        deps.projectionRefreshLoader = [this](const std::string&, bool, std::int64_t) {
            ++projectionRefreshes;
            OverviewProjectionRefreshResult result;
            result.mode = OverviewProjectionRefreshResult::Mode::incremental;
            result.snapshot = refreshed();
            return result;
        };
        deps.aggregationEngine = aggregation;
        deps.peek = [this](DatabaseManager&, const std::string&, const std::optional<std::string>&) { return steps(); };
        deps.mastery = [this](const std::string& value, MasteryTarget::EntityType, const std::string&) {
            masteryLookups.push_back(value);
            const auto it = masteryByValue.find(value);
            return it == masteryByValue.end() ? 50.0 : it->second;
        };
        deps.readSetting = [this](const std::string& key) -> std::optional<std::string> {
            const auto it = settings.find(key);
            return it == settings.end() ? std::nullopt : std::optional(it->second);
        };
        deps.writeSetting = [this](const std::string& key, const std::string& value) { settings[key] = value; };
        deps.removeSetting = [this](const std::string& key) { settings.erase(key); };
        deps.startObservation = [](std::function<void(std::int64_t)>) { return ObservationHandle(); };
        if (adjust) adjust(deps);
        store = OverviewStore::create(std::move(deps));
    }

    // Runs the background jobs and what they post, until none is left.
    void settle() {
        for (int round = 0; round < 200; ++round) {
            main.drain();
            if (jobs.empty()) return;
            auto batch = std::exchange(jobs, {});
            for (auto& job : batch) job();
        }
        FAIL() << "background work did not settle";
    }
    // Ends every waiting sleep, then settles.
    void fireSleeps() {
        auto waiting = std::exchange(sleeps, {});
        for (auto& [ns, done] : waiting) done();
        settle();
    }
    void advance(double seconds) {
        clock += std::chrono::duration_cast<OverviewStore::Clock::duration>(std::chrono::duration<double>(seconds));
    }
    // Starts the store and lets the start-up settle.
    void started() {
        store->start();
        settle();
    }
    double todayWpm() const { return store->overviewData(Range::today).wpm; }
};

std::string fallbackKey(const std::string& reason, const std::string& fallback) {
    return PerformanceTelemetry::makeMetricKey("overview_refresh.fallback", {{"fallback", fallback}, {"reason", reason}});
}

// ---- lifecycle and start-up

TEST(OverviewStoreTest, PlaceholderBeforeDataAndEqualWritesStaySilent) {
    OverviewHarness h;
    EXPECT_EQ(h.store->overviewData(Range::week), OverviewData::placeholder());
    EXPECT_EQ(h.store->overviewData(Range::week).wpmAvg, "--");
    int notified = 0;
    auto connection = h.store->changed.connect([&] { ++notified; });
    h.store->setLiveRefreshRanges({Range::today});
    EXPECT_EQ(notified, 0);
    h.store->setLiveRefreshRanges({Range::today, Range::week});
    EXPECT_EQ(notified, 1);
}

TEST(OverviewStoreTest, StartPublishesTheStoredProjectionThenTheRefreshedOneAndKeepsAWarmRecord) {
    OverviewHarness h;
    h.projected = [] { return std::optional(overviewOf(61)); };
    h.layout = "de";
    std::vector<double> shown;
    auto connection = h.store->changed.connect([&] {
        if (h.store->snapshot()) shown.push_back(h.todayWpm());
    });
    h.store->start();
    EXPECT_FALSE(h.store->snapshot());  // nothing loads on the main thread
    h.settle();
    ASSERT_TRUE(h.store->snapshot());
    EXPECT_NE(std::find(shown.begin(), shown.end(), 61.0), shown.end());
    EXPECT_EQ(h.todayWpm(), 70);  // the refreshed projection came last
    EXPECT_EQ(h.canonicalLoads, 0);
    const auto record = nlohmann::json::parse(h.settings.at("overview_startup_snapshot_cache_v1_de"));
    EXPECT_EQ(record.at("inputSourceId"), "de");
    EXPECT_EQ(record.at("snapshotVersion"), 1);
    EXPECT_EQ(OverviewSnapshotCodec::decode(record.at("snapshotJSON").get<std::string>(), 1,
                                            record.at("checksum").get<std::string>()),
              *h.store->snapshot());
}

TEST(OverviewStoreTest, StartUpFiguresReadBeforeANewerRefreshAreNotShownOverIt) {
    // On a long history the start-up projection refresh reads for seconds;
    // a word typed meanwhile is published by a database change's refresh,
    // and stays on screen when the older start-up figures arrive.
    for (const bool storedSnapshot : {true, false}) {
        SCOPED_TRACE(storedSnapshot ? "stored snapshot" : "no stored snapshot");
        OverviewHarness h;
        if (storedSnapshot) h.projected = [] { return std::optional(overviewOf(61)); };
        h.refreshed = [&h] {
            h.advance(2);
            h.canonical = [] { return overviewOf(80); };
            h.store->requestRefresh(Reason::dbChange);
            h.settle();
            EXPECT_EQ(h.todayWpm(), 80);
            return overviewOf(70);
        };
        h.started();
        EXPECT_EQ(h.projectionRefreshes, 1);
        EXPECT_EQ(h.todayWpm(), 80);
    }
}

TEST(OverviewStoreTest, ASecondLaunchShowsTheWarmRecordBeforeAnyLoaderAnswers) {
    OverviewHarness first;
    first.started();
    OverviewHarness second;
    second.settings = first.settings;
    second.projected = [] { return std::optional(overviewOf(55)); };
    second.store->start();
    // One job: the warm read; its publish comes before the projection's.
    ASSERT_EQ(second.jobs.size(), 1u);
    second.jobs.front()();
    second.jobs.erase(second.jobs.begin());
    second.main.drain();
    ASSERT_TRUE(second.store->snapshot());
    EXPECT_EQ(second.todayWpm(), 70);
    EXPECT_EQ(second.projectionLoads, 0);
}

TEST(OverviewStoreTest, UnusableWarmRecordsAreRemoved) {
    const auto valid = [] {
        OverviewHarness h;
        h.started();
        return nlohmann::json::parse(h.settings.at("overview_startup_snapshot_cache_v1_us"));
    }();
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> spoil;
        bool counted;
    };
    const std::vector<Case> cases{
        {"wrong checksum", [](nlohmann::json& r) { r["checksum"] = "0000000000000000"; }, true},
        {"missing cachedAtMs", [](nlohmann::json& r) { r.erase("cachedAtMs"); }, true},
        {"another record version", [](nlohmann::json& r) { r["snapshotVersion"] = 2; }, true},
        {"another input source", [](nlohmann::json& r) { r["inputSourceId"] = "fr"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewHarness h;
        h.projected = [] { return std::optional<OverviewSnapshot>(); };
        auto record = valid;
        c.spoil(record);
        h.settings["overview_startup_snapshot_cache_v1_us"] = record.dump();
        const auto corrupt = telemetryCounter("overview_projection.hydration.warm_cache_corrupt");
        h.store->start();
        h.jobs.front()();  // the warm read alone
        h.jobs.erase(h.jobs.begin());
        h.main.drain();
        EXPECT_FALSE(h.store->snapshot());
        EXPECT_FALSE(h.settings.contains("overview_startup_snapshot_cache_v1_us"));
        EXPECT_EQ(telemetryCounter("overview_projection.hydration.warm_cache_corrupt") - corrupt, c.counted ? 1 : 0);
    }
}

TEST(OverviewStoreTest, AClosedDatabaseAtStartUpIsRetriedWithGrowingWaits) {
    OverviewHarness h;
    bool open = false;
    h.projected = [&]() -> std::optional<OverviewSnapshot> {
        if (!open) throwClosed();
        return overviewOf(61);
    };
    h.started();
    std::vector<std::uint64_t> waits;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(h.sleeps.size(), 1u);
        waits.push_back(h.sleeps.front().first / 1'000'000);
        h.fireSleeps();
    }
    EXPECT_EQ(waits, (std::vector<std::uint64_t>{75, 150, 300, 600, 750, 750}));
    EXPECT_FALSE(h.store->snapshot());
    EXPECT_FALSE(h.store->lastErrorMessage());
    open = true;
    h.fireSleeps();
    EXPECT_EQ(h.todayWpm(), 70);
    EXPECT_TRUE(h.sleeps.empty());
}

TEST(OverviewStoreTest, WithTheOptimizedOverviewOffStartUpMakesTheOneInitialRequest) {
    OverviewHarness h;
    h.flags.overviewIncrementalEnabled = false;
    h.started();
    EXPECT_EQ(h.canonicalLoads, 1);
    EXPECT_EQ(h.projectionLoads, 0);
    EXPECT_EQ(h.todayWpm(), 50);
    EXPECT_FALSE(h.store->isRefreshing());
}

TEST(OverviewStoreTest, StopKeepsTheFiguresAndARestartOnlyObservesAgain) {
    int observations = 0;
    OverviewHarness h([&](OverviewStore::Dependencies& deps) {
        deps.startObservation = [&](std::function<void(std::int64_t)>) {
            ++observations;
            return ObservationHandle();
        };
    });
    h.started();
    h.store->stop();
    h.store->stop();
    EXPECT_TRUE(h.store->isStopped());
    ASSERT_TRUE(h.store->snapshot());
    const int loads = h.projectionLoads;
    h.started();
    EXPECT_EQ(observations, 2);
    EXPECT_EQ(h.projectionLoads, loads);
}

// ---- the request path

// A store with a published snapshot from an `initial` run, its last refresh `age` seconds ago.
OverviewHarness* publishedHarness(OverviewHarness& h, double age = 10) {
    h.flags.overviewIncrementalEnabled = false;
    h.started();
    h.advance(age);
    return &h;
}

TEST(OverviewStoreTest, ADatabaseChangeRefreshesTodayAndMarksTheOtherRangesStale) {
    OverviewHarness h;
    publishedHarness(h);
    h.store->requestRefresh(Reason::dbChange, std::set{Range::month});
    h.settle();
    EXPECT_EQ(h.rangeLoads.back(), std::set{Range::today});
    EXPECT_EQ(h.store->dirtyRangesNeedingRefresh(), (std::set{Range::week, Range::month, Range::allTime}));

    // Week is stale and was last refreshed 10 s ago: Today's refresh just now
    // does not hold it off (database changes keep refreshing Today while
    // anything writes).
    h.store->requestRefresh(Reason::foreground, std::set{Range::week});
    h.settle();
    EXPECT_EQ(h.rangeLoads.back(), std::set{Range::week});
    EXPECT_FALSE(h.store->dirtyRangesNeedingRefresh().contains(Range::week));

    // Stale again at once: Week's own refresh is too recent, dropped, still stale.
    h.advance(1);
    h.store->requestRefresh(Reason::dbChange);
    h.settle();
    const auto recent = telemetryCounter("overview_refresh.coalesce.foreground_skipped_recent");
    h.store->requestRefresh(Reason::foreground, std::set{Range::week});
    h.settle();
    EXPECT_EQ(telemetryCounter("overview_refresh.coalesce.foreground_skipped_recent") - recent, 1);
    EXPECT_TRUE(h.store->dirtyRangesNeedingRefresh().contains(Range::week));

    // Database changes every 0.6 s never hold it off for longer than its own spacing.
    for (int i = 0; i < 3; ++i) {
        h.advance(0.6);
        h.store->requestRefresh(Reason::dbChange);
        h.settle();
    }
    h.store->requestRefresh(Reason::foreground, std::set{Range::week});
    h.settle();
    EXPECT_EQ(h.rangeLoads.back(), std::set{Range::week});
    EXPECT_FALSE(h.store->dirtyRangesNeedingRefresh().contains(Range::week));

    // Today is clean now: a foreground request for it costs nothing.
    const auto loads = h.rangeLoads.size();
    const auto clean = telemetryCounter("overview_refresh.coalesce.foreground_clean_skip");
    h.store->requestRefresh(Reason::foreground);
    EXPECT_EQ(telemetryCounter("overview_refresh.coalesce.foreground_clean_skip") - clean, 1);
    h.settle();
    EXPECT_EQ(h.rangeLoads.size(), loads);
}

TEST(OverviewStoreTest, DatabaseChangesWithinTheSpacingMergeIntoOneDeferredRefresh) {
    OverviewHarness h;
    publishedHarness(h, 0);
    const auto merged = telemetryCounter("overview_refresh.coalesce.delayed_merged");
    for (double at : {0.1, 0.1, 0.1}) {
        h.advance(at);
        h.store->requestRefresh(Reason::dbChange);
    }
    h.settle();
    ASSERT_EQ(h.sleeps.size(), 1u);
    EXPECT_EQ(h.sleeps.front().first, 450'000'000u);
    EXPECT_EQ(telemetryCounter("overview_refresh.coalesce.delayed_merged") - merged, 2);
    EXPECT_TRUE(h.rangeLoads.empty());
    h.fireSleeps();
    EXPECT_EQ(h.rangeLoads, (std::vector<std::set<Range>>{{Range::today}}));
}

// Their writes come every second or so while the fills run: Today follows them every 30 s.
TEST(OverviewStoreTest, WhileTheFillsRewriteTheHistoryChangeRefreshesAreSpacedFurther) {
    OverviewHarness h;
    publishedHarness(h, 0);
    h.fillsRunning = true;
    for (int i = 0; i < 8; ++i) {
        h.advance(0.5);
        h.store->requestRefresh(Reason::dbChange);
    }
    h.settle();
    ASSERT_EQ(h.sleeps.size(), 1u);
    EXPECT_EQ(h.sleeps.front().first, 29'500'000'000u);
    EXPECT_TRUE(h.rangeLoads.empty());
    h.fireSleeps();
    EXPECT_EQ(h.rangeLoads, (std::vector<std::set<Range>>{{Range::today}}));
}

// Once they end, Today shows their last writes at the usual spacing, as the other tabs do.
TEST(OverviewStoreTest, WhenTheFillsEndAPutOffChangeRefreshFollowsAtTheUsualSpacing) {
    OverviewHarness h;
    publishedHarness(h, 0);
    h.store->historyFillsEnded();  // nothing put off: nothing to do
    h.settle();
    EXPECT_TRUE(h.sleeps.empty());
    h.fillsRunning = true;
    h.advance(0.2);
    h.store->requestRefresh(Reason::dbChange);
    h.settle();
    ASSERT_EQ(h.sleeps.size(), 1u);
    EXPECT_EQ(h.sleeps.front().first, 29'800'000'000u);
    h.fillsRunning = false;
    h.store->historyFillsEnded();
    h.settle();
    ASSERT_EQ(h.sleeps.size(), 2u);
    EXPECT_NEAR(static_cast<double>(h.sleeps.back().first), 0.35e9, 1e3);
    EXPECT_TRUE(h.rangeLoads.empty());
    h.fireSleeps();  // the put-off wait's end finds itself replaced and runs nothing
    EXPECT_EQ(h.rangeLoads, (std::vector<std::set<Range>>{{Range::today}}));
}

// The fills rewrite past days after the start-up refreshed the stored
// projection: it is refreshed again behind them, for the next launch, and
// what shows stays as it was. Fills that end first wait for the start-up's.
TEST(OverviewStoreTest, WhenTheFillsEndTheStoredProjectionIsRefreshedBehindTheStartUpsAndNothingIsShown) {
    for (const bool endFirst : {false, true}) {
        SCOPED_TRACE(endFirst ? "the fills end before the start-up's refresh" : "the fills end after it");
        // Each refresh: whether it rebuilt, and Today's speed shown when it ran.
        std::vector<std::pair<bool, double>> refreshes;
        OverviewHarness* harness = nullptr;
        OverviewHarness h([&](OverviewStore::Dependencies& deps) {
            deps.projectionRefreshLoader = [&](const std::string&, bool forceRebuild, std::int64_t) {
                refreshes.emplace_back(forceRebuild, harness->store->snapshot() ? harness->todayWpm() : 0.0);
                OverviewProjectionRefreshResult result;
                result.mode = OverviewProjectionRefreshResult::Mode::incremental;
                // The fills' refresh finds their faster days.
                result.snapshot = overviewOf(refreshes.size() == 1 ? 70 : 90);
                return result;
            };
        });
        harness = &h;
        h.projected = [] { return std::optional(overviewOf(61)); };
        h.store->start();
        if (endFirst) h.store->historyFillsEnded();
        h.settle();
        if (!endFirst) {
            ASSERT_EQ(refreshes.size(), 1u);
            h.store->historyFillsEnded();
            h.settle();
        }
        // The start-up's refresh ran over the stored projection it showed
        // (61), the fills' one after it had shown its own (70), and that one
        // showed nothing.
        using Refresh = std::pair<bool, double>;
        EXPECT_EQ(refreshes, (std::vector<Refresh>{{false, 61.0}, {false, 70.0}}));
        EXPECT_EQ(h.todayWpm(), 70);
    }
}

TEST(OverviewStoreTest, WhileTheInitialRefreshRunsForegroundIsDroppedAndDatabaseChangesWait) {
    OverviewHarness held;
    held.flags.overviewIncrementalEnabled = false;
    held.store->start();
    // Run the warm read only; the initial run's load is then queued.
    for (int i = 0; i < 10 && held.store->isRefreshing() == false; ++i) {
        auto batch = std::exchange(held.jobs, {});
        for (auto& job : batch) job();
        held.main.drain();
    }
    ASSERT_TRUE(held.store->isRefreshing());
    const auto skipped = telemetryCounter("overview_refresh.coalesce.foreground_skipped_initial_inflight");
    const auto deferred = telemetryCounter("overview_refresh.coalesce.dbchange_deferred_initial_inflight");
    held.store->requestRefresh(Reason::foreground, std::set{Range::week});
    held.store->requestRefresh(Reason::dbChange);
    EXPECT_EQ(telemetryCounter("overview_refresh.coalesce.foreground_skipped_initial_inflight") - skipped, 1);
    EXPECT_EQ(telemetryCounter("overview_refresh.coalesce.dbchange_deferred_initial_inflight") - deferred, 1);
    ASSERT_EQ(held.sleeps.size(), 1u);
    EXPECT_EQ(held.sleeps.front().first, 550'000'000u);
    // The initial run finds a newer request for today, yet publishes: it is the first snapshot.
    held.settle();
    EXPECT_EQ(held.todayWpm(), 50);
}

TEST(OverviewStoreTest, ARunOverTakenByANewerRequestForItsRangeIsDiscarded) {
    OverviewHarness h;
    publishedHarness(h);
    h.canonical = [] { return overviewOf(80); };
    h.store->requestRefresh(Reason::dbChange);
    h.main.drain();  // the run starts; its load waits in `jobs`
    ASSERT_TRUE(h.store->isRefreshing());
    h.store->requestRefresh(Reason::manual, std::set{Range::today});  // queued behind it, with a newer generation
    const auto discarded = telemetryCounter("overview_refresh.discarded_token");
    h.settle();
    EXPECT_EQ(telemetryCounter("overview_refresh.discarded_token") - discarded, 1);
    EXPECT_EQ(h.todayWpm(), 80);  // from the follow-up run alone
    EXPECT_EQ(h.rangeLoads.size(), 2u);
}

// However many change notices come while a run reads, it publishes and one
// follow-up runs after it.
TEST(OverviewStoreTest, ChangeNoticesDuringARunQueueOneFollowUpAndDiscardNothing) {
    OverviewHarness h;
    publishedHarness(h);
    h.canonical = [] { return overviewOf(80); };
    h.store->requestRefresh(Reason::dbChange);
    h.main.drain();
    ASSERT_TRUE(h.store->isRefreshing());
    const auto discarded = telemetryCounter("overview_refresh.discarded_token");
    for (int i = 0; i < 20; ++i) {
        h.advance(0.3);
        h.store->requestRefresh(Reason::dbChange);
        for (auto& [ns, done] : std::exchange(h.sleeps, {})) done();  // the run's load still waits
        h.main.drain();
    }
    h.settle();
    EXPECT_EQ(telemetryCounter("overview_refresh.discarded_token") - discarded, 0);
    EXPECT_EQ(h.rangeLoads.size(), 2u);
    EXPECT_EQ(h.todayWpm(), 80);
}

TEST(OverviewStoreTest, APendingInitialAndAForegroundRequestMergeIntoOneForegroundOfAllRanges) {
    OverviewHarness h;
    publishedHarness(h);
    h.store->requestRefresh(Reason::manual, std::set{Range::month});
    h.main.drain();  // manual in flight
    h.store->requestRefresh(Reason::initial);
    h.store->requestRefresh(Reason::foreground, std::set{Range::week});
    h.settle();
    // The manual month, then one merged run of every range.
    EXPECT_EQ(h.rangeLoads, (std::vector<std::set<Range>>{{Range::month}}));
    EXPECT_EQ(h.canonicalLoads, 2);  // the initial start-up build and the merged run
}

TEST(OverviewStoreTest, FailuresKeepTheFiguresAndAClosedDatabaseDefersQuietly) {
    OverviewHarness h;
    publishedHarness(h);
    h.canonical = []() -> OverviewSnapshot { throw std::runtime_error("disk I/O error"); };
    h.store->requestRefresh(Reason::manual);
    h.settle();
    EXPECT_EQ(h.store->lastErrorMessage(), "disk I/O error");
    EXPECT_EQ(h.todayWpm(), 50);
    EXPECT_FALSE(h.store->isRefreshing());

    h.canonical = []() -> OverviewSnapshot { throwClosed(); };
    const auto closed = telemetryCounter(
        PerformanceTelemetry::makeMetricKey("overview_refresh.skipped_db_closed", {{"reason", "manual"}}));
    h.store->requestRefresh(Reason::manual);
    h.settle();
    EXPECT_EQ(telemetryCounter(PerformanceTelemetry::makeMetricKey("overview_refresh.skipped_db_closed",
                                                                   {{"reason", "manual"}})) -
                  closed,
              1);
    EXPECT_EQ(h.store->lastErrorMessage(), "disk I/O error");
    ASSERT_EQ(h.sleeps.size(), 1u);
    h.canonical = [] { return overviewOf(66); };
    h.fireSleeps();
    EXPECT_EQ(h.todayWpm(), 66);
    EXPECT_FALSE(h.store->lastErrorMessage());
}

// ---- paths

TEST(OverviewStoreTest, FlagsAndTheKillSwitchChooseThePath) {
    struct Case {
        bool incremental, shadow, disabled;
        bool optimized;
    };
    for (const auto c : {Case{false, true, false, false}, Case{true, true, false, false},
                         Case{true, false, true, false}, Case{true, false, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.incremental << c.shadow << c.disabled);
        OverviewHarness h;
        publishedHarness(h);
        h.flags.overviewIncrementalEnabled = c.incremental;
        h.flags.overviewShadowModeEnabled = c.shadow;
        if (c.disabled) h.session.disable(PerformanceOptimizationPath::overviewIncremental, "test");
        const int refreshes = h.projectionRefreshes, canonical = h.canonicalLoads;
        h.store->requestRefresh(Reason::manual);
        h.settle();
        const bool shadowRan = c.incremental && c.shadow;
        EXPECT_EQ(h.projectionRefreshes - refreshes, (c.optimized || shadowRan) ? 1 : 0);
        EXPECT_EQ(h.canonicalLoads - canonical, c.optimized ? 0 : 1);
        EXPECT_EQ(h.todayWpm(), c.optimized ? 70 : 50);
    }
}

TEST(OverviewStoreTest, AFailingOptimizedPathCountsAsNoRefreshAndTheCanonicalFiguresFollow) {
    OverviewHarness h;
    h.projected = [] { return std::optional(overviewOf(61)); };
    h.refreshed = [] { return overviewOf(61); };
    h.canonical = [] { return overviewOf(61); };
    h.started();
    h.advance(10);
    h.store->requestRefresh(Reason::dbChange);  // marks the other ranges stale
    h.settle();
    h.advance(10);
    h.canonical = [] { return overviewOf(45); };
    const auto refreshedAt = h.store->lastRefreshAt();
    const auto dirty = h.store->dirtyRangesNeedingRefresh();
    const auto record = h.settings.at("overview_startup_snapshot_cache_v1_us");
    h.refreshed = []() -> OverviewSnapshot { throw std::runtime_error("projection broke"); };
    h.store->requestRefresh(Reason::foreground, std::set{Range::week});
    h.settle();
    EXPECT_EQ(h.todayWpm(), 61);
    EXPECT_EQ(h.store->lastRefreshAt(), refreshedAt);
    EXPECT_EQ(h.store->dirtyRangesNeedingRefresh(), dirty);
    EXPECT_EQ(h.settings.at("overview_startup_snapshot_cache_v1_us"), record);
    EXPECT_TRUE(h.session.disabledReason(PerformanceOptimizationPath::overviewIncremental));
    ASSERT_EQ(h.sleeps.size(), 1u);
    EXPECT_EQ(h.sleeps.front().first, 550'000'000u);
    h.fireSleeps();
    EXPECT_EQ(h.todayWpm(), 61);  // a foreground week: only the week is rebuilt...
    EXPECT_EQ(h.store->overviewData(Range::week).wpm, 45);  // ...canonically
    EXPECT_NE(h.store->lastRefreshAt(), refreshedAt);
}

TEST(OverviewStoreTest, ADatabaseChangeGoesThroughTheAggregationEngineInSequence) {
    OverviewHarness h;
    h.aggregationState->state = OverviewAggregationPersistedState{1, 0, 41, 0, 0};
    h.started();
    h.advance(10);
    h.canonical = [] { return overviewOf(90); };
    h.store->requestRefresh(Reason::dbChange);
    h.settle();
    EXPECT_EQ(h.aggregation->hydratedStateMetrics().lastAppliedSequence, 42u);
    EXPECT_EQ(h.todayWpm(), 90);
    EXPECT_EQ(h.store->overviewData(Range::week).wpm, 70);  // out of scope: kept
}

// ---- publishing

TEST(OverviewStoreTest, PublishingKeepsRangesOutOfScopeAndGuardsALostWpm) {
    auto published = overviewOf(61);
    published.byRange[Range::today].flowWpm = 58;
    struct Case {
        const char* name;
        Reason reason;
        std::optional<std::set<Range>> ranges;
        double newWords;
        double todayWpm;
        std::vector<Range> preserved, guarded;
    };
    const std::vector<Case> cases{
        {"guarded", Reason::dbChange, std::set{Range::today}, 12, 61, {Range::week, Range::month, Range::allTime},
         {Range::today}},
        {"no words", Reason::dbChange, std::set{Range::today}, 0, 0, {Range::week, Range::month, Range::allTime}, {}},
        {"manual", Reason::manual, std::nullopt, 12, 0, {}, {}},
        {"nothing refreshed", Reason::foreground, std::set<Range>{}, 12, 61,
         {Range::today, Range::week, Range::month, Range::allTime}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto incoming = overviewOf(0, 2'000, c.newWords);
        const auto merge = OverviewStore::mergeForPublish(published, incoming, c.reason, c.ranges);
        EXPECT_EQ(merge.snapshot.byRange.at(Range::today).wpm, c.todayWpm);
        EXPECT_EQ(merge.preserved, c.preserved);
        EXPECT_EQ(merge.guarded, c.guarded);
        EXPECT_EQ(merge.snapshot.updatedAtMs, 2'000);
    }
    const auto guarded =
        OverviewStore::mergeForPublish(published, overviewOf(0, 2'000, 12), Reason::dbChange, std::nullopt);
    EXPECT_EQ(guarded.snapshot.byRange.at(Range::today).flowWpm, 58);
    EXPECT_TRUE(guarded.snapshot.byRange.at(Range::today).hasWpmData);
    EXPECT_EQ(guarded.snapshot.byRange.at(Range::today).words, 12);
    EXPECT_TRUE(OverviewStore::mergeForPublish(std::nullopt, overviewOf(0), Reason::dbChange, std::nullopt)
                    .guarded.empty());
}

TEST(OverviewStoreTest, StartUpMetricsAreRecordedOnce) {
    const auto count = [] {
        const auto events = PerformanceTelemetry::snapshot().events;
        return std::count_if(events.begin(), events.end(), [](const auto& e) { return e.name == "overview_startup"; });
    };
    const auto before = count();
    OverviewHarness h;
    h.projected = [] { return std::optional(overviewOf(61)); };
    h.started();  // two publishes: the stored projection and the refreshed one
    h.advance(10);
    h.store->requestRefresh(Reason::manual);
    h.settle();
    EXPECT_EQ(count() - before, 1);
}

TEST(OverviewStoreTest, InvariantsReportTheFirstBrokenRange) {
    auto snapshot = overviewOf(60);
    snapshot.byRange.erase(Range::month);
    snapshot.byRange[Range::today].accuracy = std::nan("");
    try {
        OverviewStore::validateRefreshInvariants(snapshot);
        FAIL();
    } catch (const RefreshInvariantError& e) {
        EXPECT_EQ(e.kind(), RefreshInvariantError::Kind::nonFiniteRange);
        EXPECT_EQ(e.range(), Range::today);
    }
    snapshot.byRange[Range::today].accuracy = 0;
    try {
        OverviewStore::validateRefreshInvariants(snapshot);
        FAIL();
    } catch (const RefreshInvariantError& e) {
        EXPECT_EQ(e.kind(), RefreshInvariantError::Kind::missingRange);
        EXPECT_EQ(e.range(), Range::month);
    }
}

// ---- shadow parity

TEST(OverviewStoreTest, ParityNamesTheFirstDifferingField) {
    const auto base = overviewOf(60);
    struct Case {
        const char* name;
        std::function<void(OverviewSnapshot&)> change;
        std::optional<std::string> difference;
    };
    const std::vector<Case> cases{
        {"not compared", [](OverviewSnapshot& s) {
             auto& d = s.byRange[Range::week];
             d.flowWpm = 3;
             d.wpmDailyAvg = "9";
             d.timeLostMs = 4;
             s.updatedAtMs = 7;
         }, std::nullopt},
        {"within tolerance", [](OverviewSnapshot& s) { s.byRange[Range::today].accuracy = 0.00009; }, std::nullopt},
        {"accuracy", [](OverviewSnapshot& s) { s.byRange[Range::today].accuracy = 0.0002; }, "Today:accuracy"},
        {"missing range", [](OverviewSnapshot& s) { s.byRange.erase(Range::today); }, "missing_range:Today"},
        {"week first", [](OverviewSnapshot& s) {
             s.byRange[Range::week].burstCount = 3;
             s.byRange[Range::month].words = 1;
         }, "Week:burstCount"},
        {"comparison", [](OverviewSnapshot& s) { s.byRange[Range::allTime].wpmComparison = TrendComparison{}; },
         "All Time:wpmComparison.present_only_in_optimized"},
        {"spark count", [](OverviewSnapshot& s) { s.byRange[Range::today].correctionSparkData = {1}; },
         "Today:correctionSparkData_count"},
        {"app count", [](OverviewSnapshot& s) { s.byRange[Range::today].appsCard.topApps = {AppCardData{}}; },
         "Today:appsCard.topApps_count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto optimized = base;
        c.change(optimized);
        EXPECT_EQ(OverviewStore::parityDifference(base, optimized), c.difference);
    }
}

TEST(OverviewStoreTest, AShadowDriftSwitchesTheOptimizedPathOffForTheRun) {
    OverviewHarness h;
    publishedHarness(h);
    h.flags.overviewIncrementalEnabled = true;
    h.flags.overviewShadowModeEnabled = true;
    h.store->requestRefresh(Reason::manual);  // canonical 50 against projection 70
    h.settle();
    EXPECT_EQ(h.session.disabledReason(PerformanceOptimizationPath::overviewIncremental), "parity_drift");
    const int refreshes = h.projectionRefreshes;
    h.advance(10);
    h.store->requestRefresh(Reason::manual);
    h.settle();
    EXPECT_EQ(h.projectionRefreshes, refreshes);
}

// ---- Up Next

PlannedStep stepOf(std::int64_t id, std::string value) {
    PlannedStep step;
    step.id = id;
    step.target.value = std::move(value);
    step.severitySnapshot = double(id);
    return step;
}

TEST(OverviewStoreTest, UpNextMirrorsTheFirstThreeStepsWithTheirMastery) {
    OverviewHarness h;
    h.steps = [] {
        return std::vector<PlannedStep>{stepOf(1, "Their"), stepOf(2, "would"), stepOf(3, "e"), stepOf(4, "x"),
                                        stepOf(5, "y")};
    };
    h.masteryByValue["Their"] = 72;
    h.store->refreshUpNextPlan();
    h.settle();
    const auto diagnoses = h.store->planDiagnoses();
    ASSERT_EQ(diagnoses.size(), 3u);
    EXPECT_EQ(diagnoses[0].target, "Their");
    EXPECT_EQ(diagnoses[0].baselineAccuracy, 72);
    EXPECT_EQ(diagnoses[0].explanation, "'Their' is one of your weakest words right now");
    EXPECT_EQ(diagnoses[1].baselineAccuracy, 50);
    EXPECT_EQ(h.store->planItems()->at(2).id(), 3);
    EXPECT_TRUE(h.store->hasActivePlanItems());

    h.store->setPlanItems(std::nullopt);
    h.store->setPlanDismissedDate(h.clock);
    EXPECT_FALSE(h.store->isUpNextVisible());
    h.store->refreshUpNextPlan();
    h.settle();
    EXPECT_FALSE(h.store->isUpNextVisible());  // dismissed today
    h.advance(86'400);
    EXPECT_TRUE(h.store->isUpNextVisible());
}

TEST(OverviewStoreTest, WithoutStepsTheCardShowsItsEmptyState) {
    OverviewHarness h;
    h.steps = []() -> std::vector<PlannedStep> { throw std::runtime_error("no coordinator"); };
    EXPECT_FALSE(h.store->isUpNextVisible());
    h.store->refreshUpNextPlan();
    h.settle();
    ASSERT_TRUE(h.store->planItems());
    EXPECT_TRUE(h.store->planItems()->empty());
    EXPECT_TRUE(h.store->isUpNextVisible());
    EXPECT_FALSE(h.store->hasActivePlanItems());
    EXPECT_EQ(h.store->upNextEmptyState(), OverviewStore::UpNextEmptyState::coldStart);
}

}  // namespace overview_store_test
}  // namespace tarnwick
