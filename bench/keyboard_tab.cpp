// The Keyboard tab's loads over a year of typing (the bulk fixture of 365 days).
//   StatsLoad            the phase-A read of one input source's key rows, as a
//                        refresh runs it; the store reports 350 ms or more as slow
//   RebuildKeyData       placing those rows on the drawn ANSI and ISO keys, both layers
//   ChangeFingerprint    one evaluation of the "keyboard.refresh" fingerprint, as the
//                        observation runs it after every commit to its tables
#include <benchmark/benchmark.h>

#include <stop_token>

#include "BulkFixtureDatabase.hpp"
#include "keyboard/KeyboardModel.hpp"
#include "keyboard/KeyboardStore.hpp"

namespace tarnwick {
namespace {

constexpr int kFixtureDays = 365;

bench::BulkFixtureDatabase& database() {
    static bench::BulkFixtureDatabase db("keyboard_tab", kFixtureDays);
    return db;
}

void StatsLoad(benchmark::State& state) {
    auto& db = database();
    for (auto _ : state) {
        auto rows = KeyboardStore::loadStats(db.manager.get(), bench::kOneYearFixturePrimarySource,
                                             KeyboardStore::RefreshReason::foreground, std::stop_token());
        benchmark::DoNotOptimize(rows);
        state.counters["rows"] = double(rows.size());
    }
}

void RebuildKeyData(benchmark::State& state) {
    auto& db = database();
    const auto rows = KeyboardStore::loadStats(db.manager.get(), bench::kOneYearFixturePrimarySource,
                                               KeyboardStore::RefreshReason::foreground, std::stop_token());
    // Labels as a US keymap gives them, without a live keymap.
    const KeyLabelFunction label = [](std::uint16_t keycode, bool shifted) {
        std::string text(1, char('a' + keycode % 26));
        if (shifted) text[0] = char(text[0] - 'a' + 'A');
        return text;
    };
    const bool iso = state.range(0) != 0;
    for (auto _ : state) {
        auto data = rebuildKeyData(rows, iso, bench::kOneYearFixturePrimarySource, label);
        benchmark::DoNotOptimize(data);
        state.counters["keys"] = double(data.base.size() + data.shift.size());
    }
}

void ChangeFingerprint(benchmark::State& state) {
    auto& db = database();
    for (auto _ : state) {
        const auto value = db.manager->scheduledRead(
            "keyboard_tab.change_fingerprint", [](Connection& c) { return KeyboardStore::changeFingerprint(c); },
            DatabaseQueryIntent::background);
        benchmark::DoNotOptimize(value);
    }
}

}  // namespace
}  // namespace tarnwick

BENCHMARK(tarnwick::StatsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(tarnwick::RebuildKeyData)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(tarnwick::ChangeFingerprint)->Unit(benchmark::kMicrosecond);
