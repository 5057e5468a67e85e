// The Insights tab's loads over a year of typing (the bulk fixture of 365 days).
//   SnapshotLoad         one whole snapshot: the top-row cards (materialized or legacy) and the
//                        energy map's two hourly reads; the store reports 350 ms or more as slow
//   LegacyTopRow         the legacy cards alone (one metrics read)
//   HourlyEnergyRows     the two hourly reads of the energy map
//   ChangeFingerprint    one evaluation of the "insights.refresh" fingerprint, as the observation
//                        runs it after every commit to its five tables
#include <benchmark/benchmark.h>

#include <chrono>

#include "BulkFixtureDatabase.hpp"
#include "dashboard/InsightsSnapshot.hpp"
#include "dashboard/LegacyInsightCards.hpp"

namespace tarnwick {
namespace {

constexpr int kFixtureDays = 365;

bench::BulkFixtureDatabase& database() {
    static bench::BulkFixtureDatabase db("insights_tab", kFixtureDays);
    return db;
}

// Mid-afternoon of the fixture's last day.
std::chrono::system_clock::time_point fixtureNow() {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(
        bench::kOneYearFixtureStartMs + std::int64_t(kFixtureDays - 1) * 86'400'000 + 15 * 3'600'000));
}

void SnapshotLoad(benchmark::State& state) {
    auto& db = database();
    for (auto _ : state) {
        auto snapshot = loadInsightsSnapshot(*db.manager, bench::kOneYearFixturePrimarySource, fixtureNow());
        benchmark::DoNotOptimize(snapshot);
        state.counters["cards"] = double(snapshot.insightCards.size());
        state.counters["hours"] = snapshot.energyMap ? double(snapshot.energyMap->activeHourCount) : 0.0;
    }
}

void LegacyTopRow(benchmark::State& state) {
    auto& db = database();
    for (auto _ : state) {
        auto cards = loadLegacyInsightCards(*db.manager, fixtureNow(), bench::kOneYearFixturePrimarySource);
        benchmark::DoNotOptimize(cards);
    }
}

void HourlyEnergyRows(benchmark::State& state) {
    auto& db = database();
    for (auto _ : state) {
        auto rows = loadHourlyEnergyRows(*db.manager, bench::kOneYearFixturePrimarySource, fixtureNow());
        benchmark::DoNotOptimize(rows);
    }
}

void ChangeFingerprint(benchmark::State& state) {
    auto& db = database();
    for (auto _ : state) {
        const auto value = db.manager->scheduledRead([](Connection& c) { return makeInsightsChangeFingerprint(c); });
        benchmark::DoNotOptimize(value);
    }
}

}  // namespace
}  // namespace tarnwick

BENCHMARK(tarnwick::SnapshotLoad)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(tarnwick::LegacyTopRow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(tarnwick::HourlyEnergyRows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(tarnwick::ChangeFingerprint)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
