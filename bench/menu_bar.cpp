// The tray's reads on a year of typing (the bulk fixture, 364 days): today's
// weighted WPM of one layout, the popup's today figures (the daily row and the
// correction cost since midnight) and its weak keys with their ranking. Each
// runs on a reader connection inside an observation at most once a second.
#include <benchmark/benchmark.h>

#include "OneYearFixture.hpp"
#include "menu_bar/MenuBarFigures.hpp"
#include "menu_bar/MenuBarWPMProvider.hpp"
#include "platform/fake/FakeKeyboardLayout.hpp"
#include "shared/Formatters.hpp"

using namespace tarnwick;

namespace {

constexpr int kDays = 364;

struct MenuBarBenchDatabase {
    MenuBarBenchDatabase() {
        const auto path = bench::ensureBulkFixture(
            bench::defaultOneYearFixturePath().parent_path() / bench::bulkFixtureFileName(kDays), kDays);
        db = bench::openBulkFixture(path);
        dayStartMs = bench::kOneYearFixtureStartMs + std::int64_t{kDays - 1} * 86'400'000;
        dayKey = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(dayStartMs)));
    }
    std::unique_ptr<Connection> db;
    std::int64_t dayStartMs = 0;
    std::string dayKey;
};

MenuBarBenchDatabase& benchDatabase() {
    static MenuBarBenchDatabase database;
    return database;
}

}  // namespace

static void BM_MenuBarTodayWPM(benchmark::State& state) {
    auto& data = benchDatabase();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MenuBarWPMProvider::fetchTodayWPM(*data.db, data.dayKey, bench::kOneYearFixturePrimarySource));
    }
}
BENCHMARK(BM_MenuBarTodayWPM)->Unit(benchmark::kMicrosecond);

static void BM_MenuBarTodayStats(benchmark::State& state) {
    auto& data = benchDatabase();
    for (auto _ : state) {
        auto figures = MenuBarFigures::fetchTodayStats(*data.db, bench::kOneYearFixturePrimarySource, data.dayStartMs,
                                                       data.dayKey);
        benchmark::DoNotOptimize(MenuBarFigures::todayTexts(figures));
    }
}
BENCHMARK(BM_MenuBarTodayStats)->Unit(benchmark::kMillisecond);

static void BM_MenuBarWeakKeys(benchmark::State& state) {
    auto& data = benchDatabase();
    const auto layout = FakeKeyboardLayout::usQwerty();
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto stats = MenuBarFigures::fetchWeakKeyStats(*data.db, bench::kOneYearFixturePrimarySource);
        rows = stats.size();
        benchmark::DoNotOptimize(MenuBarFigures::rankWeakKeys(stats, layout.get()));
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_MenuBarWeakKeys)->Unit(benchmark::kMicrosecond);
