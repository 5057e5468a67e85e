#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/DiagnosticBundle.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "models/LayoutResolutionLog.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// Everything lands in a throw-away folder, never the user's own.
struct ThrowAwayHome {
    ThrowAwayHome() {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            path = pattern;
            ::setenv("TARNWICK_HOME", pattern.c_str(), 1);
        }
    }
    ~ThrowAwayHome() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    fs::path path;
} const kHome;

constexpr const char* kTrackedTables[] = {"word_events",    "key_stats_v2",     "daily_stats", "letter_transitions",
                                          "finger_stats",   "app_stats",        "drill_sessions",
                                          "keystroke_replay", "personal_bests", "typing_bursts"};

// A database whose ten tracked tables hold `rows` rows each.
struct FilledDatabase {
    explicit FilledDatabase(int rows) : preferences(kHome.path / "bench-preferences.json") {
        DatabaseManager::Dependencies deps;
        deps.secretStore = std::make_shared<InMemorySecretStore>();
        static int instances = 0;  // a database of its own for each benchmark
        deps.databasePath = kHome.path / ("bench-" + std::to_string(++instances)) / "tarnwick.sqlite";
        deps.preferences = &preferences;
        deps.mainThread = &mainThread;
        deps.registerMigrations = [](DatabaseMigrator& migrator) {
            DatabaseInstallIdentity::registerMigration(migrator);
            migrator.registerMigration("bench_tables", [](Connection& db) {
                for (const char* table : kTrackedTables) {
                    db.execute(std::string("CREATE TABLE ") + table + " (id INTEGER PRIMARY KEY, value TEXT)");
                }
            });
        };
        fs::create_directories(deps.databasePath.parent_path());
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
        manager->requireWriter()->write([&](Connection& db) {
            for (const char* table : kTrackedTables) {
                for (int i = 0; i < rows; ++i) db.run(std::string("INSERT INTO ") + table + " (value) VALUES ('x')");
            }
        });
    }
    ~FilledDatabase() { manager->shutdown(); }

    Preferences preferences;
    ManualMainThreadExecutor mainThread;
    std::shared_ptr<DatabaseManager> manager;
};

}  // namespace

// The layout resolver's common call: a mapped id that was never unmapped in
// this run. The caller's cost is one hand-off to the log's queue.
static void LayoutResolutionLogMarkResolvedOfAMappedId(benchmark::State& state) {
    FilledDatabase database(0);
    LayoutResolutionLog log(database.manager);
    for (auto _ : state) log.markResolved("com.apple.keylayout.German");
    log.waitUntilIdle();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LayoutResolutionLogMarkResolvedOfAMappedId)->UseRealTime();

// One observation written through the database, waited for.
static void LayoutResolutionLogObservationWritten(benchmark::State& state) {
    FilledDatabase database(0);
    database.manager->requireWriter()->write([](Connection& db) {
        db.execute(
            "CREATE TABLE layout_resolution_log (input_source_id TEXT NOT NULL PRIMARY KEY, first_seen_ms INTEGER NOT "
            "NULL, last_seen_ms INTEGER NOT NULL, occurrence_count INTEGER NOT NULL DEFAULT 1, resolved_at_ms INTEGER, "
            "notes TEXT)");
    });
    LayoutResolutionLog log(database.manager);
    for (auto _ : state) {
        log.recordObservation("xkb:fr(bepo)");
        log.waitUntilIdle();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LayoutResolutionLogObservationWritten)->UseRealTime();

// A whole report over tables of `range(0)` rows each.
static void DiagnosticReport(benchmark::State& state) {
    FilledDatabase database(static_cast<int>(state.range(0)));
    DiagnosticsJournal journal(kHome.path / "bench-diagnostics");
    DiagnosticBundle::ReportSources sources;
    sources.database = database.manager.get();
    sources.preferences = &database.preferences;
    sources.journal = &journal;
    sources.crashReportsFolder = kHome.path / "bench-crashes";
    for (auto _ : state) benchmark::DoNotOptimize(DiagnosticBundle::generateReport({}, sources));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DiagnosticReport)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
