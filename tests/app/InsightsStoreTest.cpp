#include <gtest/gtest.h>

#include <stdexcept>

#include "app/InsightsStore.hpp"
#include "shared/CancellationError.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/view_components/FakeFloatingPanel.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick {
namespace {

using Reason = InsightsRefreshReason;
using Clock = std::chrono::system_clock;

// A store on a manual main thread, a fake clock and deferral timer, a held
// observation and a loader whose runs wait until the test lets them go.
class InsightsStoreHarness {
public:
    InsightsStoreHarness() {
        auto timer = std::make_unique<test::FakeOneShotTimer>();
        timer_ = timer.get();
        InsightsStore::Dependencies deps;
        deps.currentLayoutID = [this] { return layout; };
        deps.delayTimer = std::move(timer);
        deps.now = [this] { return now; };
        deps.mainThread = &main;
        deps.snapshotLoader = [this](const std::string& layoutID, Clock::time_point at) {
            now += std::chrono::round<Clock::duration>(std::chrono::duration<double>(loadSeconds));
            loadedLayouts.push_back(layoutID);
            if (failLoads) throw std::runtime_error("disk on fire");
            InsightsSnapshot snapshot;
            snapshot.layoutID = layoutID;
            snapshot.loadedAt = at;
            snapshot.insightCards = {{"insight:momentum", "MOMENTUM", "chart.xyaxis.line", "h", "", "", {}, {}}};
            return snapshot;
        };
        deps.runLoad = [this](TaskPriority priority, std::function<void()> work) {
            priorities.push_back(priority);
            waitingLoads.push_back(std::move(work));
        };
        deps.startObservation = [this](std::function<void()> onChange) {
            ++observationsStarted;
            change = std::move(onChange);
            return ObservationHandle(std::make_shared<ObservationHandle::State>());
        };
        store = InsightsStore::create(std::move(deps));
    }

    // Lets every waiting load finish and delivers the results.
    void finishLoads() {
        main.drain();
        while (!waitingLoads.empty()) {
            auto loads = std::exchange(waitingLoads, {});
            for (auto& load : loads) load();
            main.drain();
        }
    }
    void startAndLoad() {
        store->start();
        finishLoads();
    }
    void advance(double seconds) {
        now += std::chrono::round<Clock::duration>(std::chrono::duration<double>(seconds));
        timer_->advance(seconds);
        main.drain();
    }
    void databaseChanged() {
        change();
        main.drain();
    }
    std::uint64_t generations() const { return store->refreshEngine().lastGeneration(); }
    bool timerArmed() const { return timer_->isPending(); }

    ManualMainThreadExecutor main;
    Clock::time_point now = Clock::time_point(std::chrono::seconds(1'800'000'000));
    std::string layout = "us";
    double loadSeconds = 0.1;
    bool failLoads = false;
    std::vector<std::string> loadedLayouts;
    std::vector<TaskPriority> priorities;
    std::vector<std::function<void()>> waitingLoads;
    int observationsStarted = 0;
    std::function<void()> change;
    std::shared_ptr<InsightsStore> store;

private:
    test::FakeOneShotTimer* timer_ = nullptr;
};

TEST(InsightsStore, FirstStartObservesAndLoadsOnceThenPublishes) {
    InsightsStoreHarness h;
    h.store->start();
    h.store->start();  // before the first load finished: nothing new
    h.main.drain();
    EXPECT_TRUE(h.store->isLoading());
    h.finishLoads();

    EXPECT_EQ(h.observationsStarted, 1);
    EXPECT_EQ(h.loadedLayouts, std::vector<std::string>{"us"});
    EXPECT_EQ(h.priorities, std::vector<TaskPriority>{TaskPriority::userInitiated});
    ASSERT_TRUE(h.store->snapshot());
    EXPECT_EQ(h.store->insightCards().size(), 1u);
    EXPECT_FALSE(h.store->isLoading());
    EXPECT_EQ(h.store->lastRefreshAt(), h.now);
}

TEST(InsightsStore, DatabaseChangesAreThrottledAndDeferredToOneTimer) {
    InsightsStoreHarness h;
    h.store->start();
    h.databaseChanged();  // before the first snapshot: ignored
    EXPECT_FALSE(h.timerArmed());
    h.finishLoads();
    ASSERT_EQ(h.generations(), 1u);

    h.advance(0.5);
    h.databaseChanged();  // 0.5 s after the refresh: deferred by 1.5 s
    EXPECT_EQ(h.generations(), 1u);
    EXPECT_TRUE(h.timerArmed());
    h.advance(1.0);
    h.databaseChanged();  // does not push the deadline back
    EXPECT_EQ(h.generations(), 1u);
    h.advance(0.49);
    EXPECT_EQ(h.generations(), 1u);
    h.advance(0.02);
    EXPECT_EQ(h.generations(), 2u);
    EXPECT_FALSE(h.timerArmed());
    h.finishLoads();
    EXPECT_EQ(h.priorities.back(), TaskPriority::utility);

    h.advance(2.0);
    h.databaseChanged();  // 2 s or more after the last refresh: at once
    EXPECT_EQ(h.generations(), 3u);
    EXPECT_FALSE(h.timerArmed());
}

TEST(InsightsStore, ForegroundWithinOneAndAHalfSecondsIsSkippedNotDeferred) {
    InsightsStoreHarness h;
    h.startAndLoad();
    h.advance(1.0);
    h.store->requestRefresh(Reason::foreground);
    EXPECT_EQ(h.generations(), 1u);
    EXPECT_FALSE(h.timerArmed());
    h.advance(0.5);
    h.store->requestRefresh(Reason::foreground);
    EXPECT_EQ(h.generations(), 2u);
}

TEST(InsightsStore, InactiveStoreIgnoresDatabaseChanges) {
    InsightsStoreHarness h;
    h.startAndLoad();
    h.store->setActive(false);
    h.advance(5);
    h.databaseChanged();
    EXPECT_EQ(h.generations(), 1u);
    EXPECT_FALSE(h.store->pendingDbRefresh());
}

TEST(InsightsStore, RequestsArrivingDuringALoadMergeByPriority) {
    InsightsStoreHarness h;
    h.startAndLoad();
    h.advance(3);
    h.store->requestRefresh(Reason::foreground);
    h.main.drain();  // the foreground load is in flight
    h.store->requestRefresh(Reason::manual);
    h.databaseChanged();
    ASSERT_EQ(h.store->refreshEngine().pendingDepth(), 1);
    h.finishLoads();
    // foreground, then the merged manual (priority 3 over dbChange's 1)
    EXPECT_EQ(h.priorities, (std::vector<TaskPriority>{TaskPriority::userInitiated, TaskPriority::userInitiated,
                                                       TaskPriority::userInitiated}));
}

TEST(InsightsStore, LoadsAtOrAboveThreeHundredFiftyMillisecondsCountAsSlow) {
    struct Case {
        double seconds;
        bool slow;
    };
    for (const auto& c : {Case{0.350, true}, Case{0.3499, false}}) {
        InsightsStoreHarness h;
        h.loadSeconds = c.seconds;
        const auto before = test::telemetryCounter("insights_refresh.slow|reason=initial");
        h.startAndLoad();
        EXPECT_EQ(test::telemetryCounter("insights_refresh.slow|reason=initial") - before, c.slow ? 1 : 0)
            << c.seconds;
    }
}

TEST(InsightsStore, FailedLoadKeepsWhatIsShownAndReportsTheError) {
    InsightsStoreHarness h;
    h.startAndLoad();
    const auto shown = h.store->snapshot();
    h.failLoads = true;
    h.advance(3);
    const auto before = test::telemetryCounter("insights_refresh.failed|reason=manual");
    h.store->requestRefresh(Reason::manual);
    h.finishLoads();
    EXPECT_EQ(h.store->snapshot(), shown);
    EXPECT_EQ(h.store->lastErrorMessage(), std::optional<std::string>("disk on fire"));
    EXPECT_EQ(test::telemetryCounter("insights_refresh.failed|reason=manual") - before, 1);
    EXPECT_FALSE(h.store->isLoading());

    h.failLoads = false;
    h.store->requestRefresh(Reason::manual);
    h.main.drain();
    EXPECT_FALSE(h.store->lastErrorMessage());  // cleared when the next load starts
}

TEST(InsightsStore, StopDuringALoadPublishesNothingAndDropsTheDeferral) {
    InsightsStoreHarness h;
    h.startAndLoad();
    h.advance(0.5);
    h.databaseChanged();
    ASSERT_TRUE(h.timerArmed());
    h.advance(2);  // the deferred load starts
    ASSERT_TRUE(h.store->isLoading());
    const auto shown = h.store->snapshot();
    h.advance(0.5);
    h.databaseChanged();
    h.store->stop();
    EXPECT_FALSE(h.store->isLoading());
    EXPECT_FALSE(h.timerArmed());
    EXPECT_FALSE(h.store->pendingDbRefresh());
    h.layout = "de";
    h.finishLoads();
    EXPECT_EQ(h.store->snapshot(), shown);
    h.store->requestRefresh(Reason::manual);
    EXPECT_EQ(h.store->refreshEngine().pendingDepth(), 0);

    h.store->start();  // restarting observes again; the snapshot held means no initial load
    h.main.drain();
    EXPECT_EQ(h.observationsStarted, 2);
    EXPECT_TRUE(h.waitingLoads.empty());
}

TEST(InsightsStore, LayoutSwitchClearsAtOnceAndLoadsTheNewLayout) {
    for (const auto reason : {Reason::foreground, Reason::dbChange}) {
        InsightsStoreHarness h;
        h.startAndLoad();
        h.layout = "de";
        h.advance(0.2);  // inside both throttles
        h.store->requestRefresh(reason);
        EXPECT_FALSE(h.store->snapshot()) << rawValue(reason);
        EXPECT_TRUE(h.store->insightCards().empty());
        h.finishLoads();
        EXPECT_EQ(h.loadedLayouts, (std::vector<std::string>{"us", "de"})) << rawValue(reason);
        ASSERT_TRUE(h.store->snapshot());
        EXPECT_EQ(h.store->snapshot()->layoutID, "de");
    }
}

TEST(InsightsStore, ALoadFinishedAfterALayoutSwitchIsNeverShown) {
    InsightsStoreHarness h;
    h.startAndLoad();
    h.advance(3);
    h.store->requestRefresh(Reason::manual);
    h.main.drain();
    ASSERT_EQ(h.waitingLoads.size(), 1u);  // a US load on its way
    h.layout = "de";
    auto usLoad = std::exchange(h.waitingLoads, {});
    usLoad.front()();
    h.main.drain();
    EXPECT_FALSE(h.store->snapshot());  // the US cards did not come back
    EXPECT_TRUE(h.store->insightCards().empty());
    h.finishLoads();
    EXPECT_EQ(h.loadedLayouts, (std::vector<std::string>{"us", "us", "de"}));
    ASSERT_TRUE(h.store->snapshot());
    EXPECT_EQ(h.store->snapshot()->layoutID, "de");
}

}  // namespace
}  // namespace tarnwick
