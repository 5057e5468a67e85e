// The Trends store's loads on a year of typing (the bulk fixture, made on
// first use): each range's series alone, and the store refreshing all four
// ranges at once as the tab's first show does. The store counts a refresh of
// 350 ms or more as slow.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "trends/TrendsStore.hpp"

namespace tarnwick {
namespace {

constexpr int kTrendsBenchDays = 365;

// Noon of the fixture's last day: the ranges end there.
std::chrono::system_clock::time_point trendsBenchNow() {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(
        bench::kOneYearFixtureStartMs + (kTrendsBenchDays - 1) * 86'400'000LL + 43'200'000LL));
}

void loadOneRange(benchmark::State& state) {
    bench::BulkFixtureDatabase db("trends", kTrendsBenchDays);
    const auto range = allTimeRanges[std::size_t(state.range(0))];
    std::size_t points = 0;
    for (auto _ : state) {
        const auto snapshot =
            loadTrendSnapshot(*db.manager, range, bench::kOneYearFixturePrimarySource, trendsBenchNow());
        points = snapshot.accData.size();
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetLabel(std::string(rawValue(range)));
    state.counters["days"] = double(points);
}

// From the request to the publish of all four ranges, the loads on the shared task pool.
void refreshAllRanges(benchmark::State& state) {
    bench::BulkFixtureDatabase db("trends", kTrendsBenchDays);
    ManualMainThreadExecutor main;
    TrendsStore::Dependencies deps;
    deps.mainThread = &main;
    deps.database = [&db] { return db.manager.get(); };
    deps.currentLayoutID = [] { return std::string(bench::kOneYearFixturePrimarySource); };
    deps.snapshotLoader = [](DatabaseManager* manager, TimeRange range, const std::string& layout,
                             std::stop_token stop) {
        return loadTrendSnapshot(*manager, range, layout, trendsBenchNow(), std::move(stop));
    };
    auto store = TrendsStore::create(std::move(deps));
    const std::set<TimeRange> all(allTimeRanges.begin(), allTimeRanges.end());
    for (auto _ : state) {
        const auto before = store->lastRefreshAt();
        store->requestRefresh(TrendsStore::RefreshReason::manual, all);
        main.drainUntil([&] { return store->lastRefreshAt() != before && !store->isRefreshing(); },
                        std::chrono::seconds(60));
    }
    state.counters["ranges"] = double(store->snapshots().size());
}

BENCHMARK(loadOneRange)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(refreshAllRanges)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace tarnwick
