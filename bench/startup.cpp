// Time from a fresh start to the database open and capture started, through
// the application's start-up chain (the capture itself is a stand-in: what is
// timed is the chain up to the step that starts it). Two databases: a new one,
// and one holding TARNWICK_BENCH_STARTUP_DAYS days (default 30) of heavy typing
// of the one-year fixture's shape, made through a real manager once per run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "OneYearFixture.hpp"
#include "app/AppDelegate.hpp"
#include "app/AppResetManager.hpp"
#include "app/TarnwickApp.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/DiagnosticsJournal.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/MainThreadHangWatchdog.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

struct StartupHome {
    fs::path root;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<Preferences> preferences;

    explicit StartupHome(int days) {
        root = fs::temp_directory_path() / ("tarnwick-bench-startup-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(days));
        fs::remove_all(root);
        ::setenv("TARNWICK_HOME", root.c_str(), 1);
        preferences = std::make_unique<Preferences>(root / "config" / "preferences.json");
        preferences->set(TarnwickApp::kHasCompletedOnboardingKey, true);
        if (days == 0) return;
        auto manager = DatabaseManager::create(dependencies());
        manager->openDatabase(true);
        std::mt19937_64 rng(20250101);
        const auto words = bench::one_year_detail::vocabulary(rng);
        for (int day = 0; day < days; ++day) {
            manager->requireWriter()->write(
                [&](Connection& db) { bench::one_year_detail::writeDay(db, day, words, rng); });
        }
        manager->shutdown();
    }
    ~StartupHome() { fs::remove_all(root); }

    DatabaseManager::Dependencies dependencies() {
        DatabaseManager::Dependencies deps;
        deps.secretStore = secrets;
        deps.databasePath = root / "data" / "tarnwick.sqlite";
        deps.preferences = preferences.get();
        AppMigrations::install(deps);
        return deps;
    }
};

void startUp(benchmark::State& state) {
    bench::pinOneYearFixtureTimeZone();
    ManualMainThreadExecutor mainThread;
    MainThreadExecutor::install(&mainThread);
    StartupHome home(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto database = DatabaseManager::create(home.dependencies());
        AppResetManager::Environment resetEnvironment;
        resetEnvironment.preferences = home.preferences.get();
        resetEnvironment.deleteEncryptionKey = [] {};
        AppResetManager reset(std::move(resetEnvironment));
        DiagnosticsJournal journal(home.root / "state" / "Diagnostics");
        MainThreadHangWatchdog watchdog(&mainThread);
        AppDelegate delegate(home.preferences.get());
        bool captureStarted = false;
        TarnwickApp::Hooks hooks;
        hooks.startCaptureFromSettings = [&] { captureStarted = true; };
        TarnwickApp app({.database = database,
                         .secretStore = home.secrets,
                         .preferences = home.preferences.get(),
                         .delegate = &delegate,
                         .resetManager = &reset,
                         .journal = &journal,
                         .watchdog = &watchdog},
                        std::move(hooks));
        app.bootstrap();
        if (!mainThread.drainUntil([&] { return captureStarted; }, std::chrono::seconds(120))) {
            state.SkipWithError("capture did not start");
        }
        state.PauseTiming();
        database->shutdown();
        watchdog.stop();
        state.ResumeTiming();
    }
    MainThreadExecutor::install(nullptr);
}

int startupDays() {
    const char* text = std::getenv("TARNWICK_BENCH_STARTUP_DAYS");
    return text ? std::atoi(text) : 30;
}

BENCHMARK(startUp)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(startUp)->Arg(startupDays())->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace tarnwick
