// The Insights tab's loads over a year of typing (the bulk fixture of 365 days).
//   SnapshotLoad         one whole snapshot: the top-row cards (materialized or legacy) and the
//                        energy map's two hourly reads; the store reports 350 ms or more as slow
//                        (argument 0: over the words themselves; 1: over the word event summaries)
//   LegacyTopRow         the legacy cards alone (one metrics read)
//   HourlyEnergyRows     the two hourly reads of the energy map, in one read
//   HourlyWordRows       the hourly word read alone (30 days of passive words)
//   HourlyBurstP90       the hourly burst read alone
//   ChangeFingerprint    one evaluation of the "insights.refresh" fingerprint, as the observation
//                        runs it after every commit to its five tables
#include <benchmark/benchmark.h>

#include <chrono>

#include "BulkFixtureDatabase.hpp"
#include "insight_cards/InsightsSnapshot.hpp"
#include "insight_cards/LegacyInsightCards.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/RadarQueries.hpp"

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
    db.useWordEventSummaries(state.range(0) != 0);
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

std::int64_t fixtureNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(fixtureNow().time_since_epoch()).count();
}

void HourlyWordRows(benchmark::State& state) {
    auto& db = database();
    db.useWordEventSummaries(state.range(0) != 0);
    const auto nowMs = fixtureNowMs();
    for (auto _ : state) {
        auto rows = db.manager->scheduledRead("insights_tab.hourly_word_rows", [nowMs](Connection& c) {
            return radar_queries::fetchHourlyEnergyMap(c, 30, std::string(bench::kOneYearFixturePrimarySource), nowMs,
                                                       peak_wpm_queries::currentUtcOffsetSeconds(nowMs));
        });
        benchmark::DoNotOptimize(rows);
    }
}

void HourlyBurstP90(benchmark::State& state) {
    auto& db = database();
    const auto nowMs = fixtureNowMs();
    for (auto _ : state) {
        auto rows = db.manager->scheduledRead("insights_tab.hourly_burst_p90", [nowMs](Connection& c) {
            return peak_wpm_queries::fetchHourlyPeakWPM(c, std::string(bench::kOneYearFixturePrimarySource), 30, 5,
                                                        nowMs, peak_wpm_queries::currentUtcOffsetSeconds(nowMs));
        });
        benchmark::DoNotOptimize(rows);
    }
}

void ChangeFingerprint(benchmark::State& state) {
    auto& db = database();
    for (auto _ : state) {
        const auto value = db.manager->scheduledRead("insights_tab.change_fingerprint",
                                                     [](Connection& c) { return makeInsightsChangeFingerprint(c); });
        benchmark::DoNotOptimize(value);
    }
}

}  // namespace
}  // namespace tarnwick

BENCHMARK(tarnwick::SnapshotLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(tarnwick::LegacyTopRow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(tarnwick::HourlyEnergyRows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(tarnwick::HourlyWordRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(tarnwick::HourlyBurstP90)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(tarnwick::ChangeFingerprint)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
