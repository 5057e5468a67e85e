#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dashboard/OverviewProjectionEngine.hpp"
#include "dashboard/OverviewStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"

namespace tarnwick {
namespace overview_store_test {

using Reason = OverviewStore::RefreshReason;
using Range = OverviewTimeRange;

// A snapshot whose every range shows `wpm`.
OverviewSnapshot snapshotWithWpm(double wpm, std::int64_t updatedAtMs = 1) {
    OverviewSnapshot snapshot;
    for (const auto range : kAllOverviewTimeRanges) {
        OverviewData data;
        data.wpm = wpm;
        data.hasWpmData = true;
        snapshot.byRange[range] = data;
    }
    snapshot.updatedAtMs = updatedAtMs;
    return snapshot;
}

// A store on fakes: background jobs run when the test says, the clock is a
// value, sleeps wait for the test, the loaders answer from fields.
struct StoreHarness {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    OverviewStore::Clock::time_point clock{std::chrono::seconds(1'800'000'000)};
    std::string layout = "us";
    std::optional<OverviewSnapshot> projected;
    std::vector<std::string> projectionLoads;
    std::shared_ptr<OverviewStore> store;

    explicit StoreHarness(std::function<void(OverviewStore::Dependencies&)> adjust = {}) {
        OverviewStore::Dependencies deps;
        deps.mainThread = &main;
        deps.featureFlagsProvider = [] { return PerformanceFeatureFlagsSnapshot{}; };
        deps.currentLayoutID = [this] { return layout; };
        deps.now = [this] { return clock; };
        deps.runInBackground = [this](TaskPriority, std::function<void()> job) { jobs.push_back(std::move(job)); };
        deps.projectionSnapshotLoader = [this](const std::string& inputSourceId) {
            projectionLoads.push_back(inputSourceId);
            return projected;
        };
        deps.startObservation = [](std::function<void(std::int64_t)>) { return ObservationHandle(); };
        if (adjust) adjust(deps);
        store = OverviewStore::create(std::move(deps));
    }

    // Runs the background jobs and what they post, until none is left.
    void settle() {
        for (int round = 0; round < 100; ++round) {
            main.drain();
            if (jobs.empty()) return;
            auto batch = std::exchange(jobs, {});
            for (auto& job : batch) job();
        }
        FAIL() << "background work did not settle";
    }
};

TEST(OverviewStoreTest, PlaceholderUntilASnapshotHoldsTheRange) {
    StoreHarness h;
    EXPECT_EQ(h.store->overviewData(Range::week), OverviewData::placeholder());
    EXPECT_EQ(h.store->overviewData(Range::week).wpmAvg, "--");
    EXPECT_TRUE(h.store->overviewData(Range::week).appsCard.topApps.empty());
}

TEST(OverviewStoreTest, StartPublishesTheStoredProjectionOfTheCurrentLayoutOffTheMainThread) {
    StoreHarness h;
    h.projected = snapshotWithWpm(61);
    h.layout = "de";
    h.store->start();
    EXPECT_FALSE(h.store->snapshot());  // nothing loads on the main thread
    h.settle();
    ASSERT_TRUE(h.store->snapshot());
    EXPECT_EQ(h.projectionLoads, std::vector<std::string>{"de"});
    EXPECT_EQ(h.store->overviewData(Range::today).wpm, 61);
    EXPECT_TRUE(h.store->lastRefreshAt());
}

TEST(OverviewStoreTest, EqualLiveRangesNotifyNobody) {
    StoreHarness h;
    int notified = 0;
    auto connection = h.store->changed.connect([&] { ++notified; });
    h.store->setLiveRefreshRanges({Range::today});
    EXPECT_EQ(notified, 0);
    h.store->setLiveRefreshRanges({Range::today, Range::week});
    EXPECT_EQ(notified, 1);
}

}  // namespace overview_store_test
}  // namespace tarnwick
