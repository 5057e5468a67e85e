// The insight cards' database work on a year of typing (the bulk fixture of
// the start-up benchmark, made on first use): one feature snapshot build, the
// full rebuild of the year's insight aggregates, and the incremental run the
// scheduler makes after a day of typing. The aggregate runs write to the
// fixture's insight tables only.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "OneYearFixture.hpp"
#include "insights/InsightAggregateEngine.hpp"
#include "insights/InsightCalendar.hpp"
#include "insights/InsightFeatureSnapshotBuilder.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

constexpr int kInsightBenchDays = 365;

SecretBytes insightBenchKeyBytes() {
    const std::string text = bench::kBulkFixtureKeyText;
    SecretBytes bytes;
    for (std::size_t i = 2; i + 1 < text.size() - 1; i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A manager on the year's fixture, for the life of one benchmark.
struct InsightBenchDatabase {
    InsightBenchDatabase()
        : home(fs::temp_directory_path() / ("tarnwick-bench-insights-" + std::to_string(::getpid()))),
          preferences(home / "preferences.json") {
        const auto path = bench::ensureBulkFixture(
            bench::defaultOneYearFixturePath().parent_path() / ("bulk-v2-" + std::to_string(kInsightBenchDays) + "d.sqlite"),
            kInsightBenchDays);
        {
            auto db = bench::openBulkFixture(path);
            if (db->fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'local_install_identity'")
                    .value_or(0))
                db->execute("DELETE FROM local_install_identity");
        }
        fs::remove(DatabaseInstallIdentity::sidecarPath(path));
        fs::remove(DatabaseManager::inUseMarkerPath(path));
        auto secrets = std::make_shared<InMemorySecretStore>();
        secrets->write(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount, insightBenchKeyBytes(), "bench");
        DatabaseManager::Dependencies deps;
        deps.secretStore = secrets;
        deps.databasePath = path;
        deps.preferences = &preferences;
        AppMigrations::install(deps);
        manager = DatabaseManager::create(deps);
        manager->openDatabase(false);
    }
    ~InsightBenchDatabase() {
        manager->shutdown();
        fs::remove_all(home);
    }

    fs::path home;
    Preferences preferences;
    std::shared_ptr<DatabaseManager> manager;
};

// Noon of the fixture's last day.
std::chrono::system_clock::time_point insightBenchNow() {
    return insight_calendar::timeOfMilliseconds(bench::kOneYearFixtureStartMs +
                                                (kInsightBenchDays - 1) * 86'400'000LL + 43'200'000LL);
}

void aggregateFullRebuild(benchmark::State& state) {
    InsightBenchDatabase db;
    const InsightAggregateEngine engine(*db.manager, insightBenchNow);
    std::int64_t days = 0;
    for (auto _ : state) days = static_cast<std::int64_t>(engine.run(bench::kOneYearFixturePrimarySource, std::nullopt).dayKeys.size());
    state.counters["days"] = static_cast<double>(days);
}

void aggregateAfterADay(benchmark::State& state) {
    InsightBenchDatabase db;
    const InsightAggregateEngine engine(*db.manager, insightBenchNow);
    const std::int64_t since = insight_calendar::millisecondsOf(insightBenchNow()) - 86'400'000LL;
    for (auto _ : state) benchmark::DoNotOptimize(engine.run(bench::kOneYearFixturePrimarySource, since));
}

void snapshotBuild(benchmark::State& state) {
    InsightBenchDatabase db;
    InsightAggregateEngine(*db.manager, insightBenchNow).run(bench::kOneYearFixturePrimarySource, std::nullopt);
    const InsightFeatureSnapshotBuilder builder(*db.manager);
    for (auto _ : state) benchmark::DoNotOptimize(builder.build(bench::kOneYearFixturePrimarySource, insightBenchNow()));
}

BENCHMARK(snapshotBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(aggregateAfterADay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(aggregateFullRebuild)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace tarnwick
