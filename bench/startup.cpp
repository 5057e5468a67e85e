// Time from a fresh start to capture started, through the application's
// start-up chain (the capture itself is a stand-in: what is timed is the chain
// up to the step that starts it), and the resident memory after it. Three
// databases: a new one, one year and five years of heavy typing of the
// one-year fixture's shape, made in bulk once and kept in `fixtures/` (the
// five-year file takes a few minutes and some 8 GB; pick the rows with
// --benchmark_filter). The ratio to the new database's start-up, measured in
// the same run, is the figure that must stay near 1.
//
// `startUpAfterUncleanExit` is the same start after a run that did not close
// the database: the open then scans the whole file, as every open did before.
//
// `databaseSizePerTable` prints the one-year file's bytes per table (its
// indexes included) and per stored word; `file_bytes_per_word` is the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "app/AppDelegate.hpp"
#include "app/AppResetManager.hpp"
#include "app/TarnwickApp.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "diagnostics/MainThreadHangWatchdog.hpp"
#include "learner/MasteryEngine.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "stages/CurrentStageStore.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

constexpr int kOneYear = 365;
constexpr int kFiveYears = 1825;

fs::path bulkFixturePath(int days) {
    return bench::defaultOneYearFixturePath().parent_path() / bench::bulkFixtureFileName(days);
}

SecretBytes fixtureKeyBytes() {
    const std::string text = bench::kBulkFixtureKeyText;  // x'<64 hex digits>'
    SecretBytes bytes;
    for (std::size_t i = 2; i + 1 < text.size() - 1; i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
double statusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    }
    return 0;
}

struct StartupHome {
    fs::path root;
    fs::path database;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<Preferences> preferences;

    explicit StartupHome(int days) {
        root = fs::temp_directory_path() / ("tarnwick-bench-startup-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(days));
        fs::remove_all(root);
        ::setenv("TARNWICK_HOME", root.c_str(), 1);
        preferences = std::make_unique<Preferences>(root / "config" / "preferences.json");
        preferences->set(TarnwickApp::kHasCompletedOnboardingKey, true);
        database = root / "data" / "tarnwick.sqlite";
        if (days == 0) return;
        // The history is opened in place, under the fixture's key.
        database = bench::ensureBulkFixture(bulkFixturePath(days), days);
        secrets->write(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount, fixtureKeyBytes(), "bench");
        // The file's install identity belongs to an earlier run's keyring:
        // cleared, the first start of this run seeds a new one.
        auto db = bench::openBulkFixture(database);
        if (db->fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'local_install_identity'")
                .value_or(0)) {
            db->execute("DELETE FROM local_install_identity");
        }
        db->close();
        fs::remove(DatabaseInstallIdentity::sidecarPath(database));
        fs::remove(database_open::inUseMarkerPath(database));
    }
    ~StartupHome() { fs::remove_all(root); }

    DatabaseManager::Dependencies dependencies() {
        DatabaseManager::Dependencies deps;
        deps.secretStore = secrets;
        deps.databasePath = database;
        deps.preferences = preferences.get();
        AppMigrations::install(deps);
        return deps;
    }
};

// One start-up of the application over `home`; returns its milliseconds.
double startOnce(StartupHome& home, ManualMainThreadExecutor& mainThread, benchmark::State* state) {
    const auto began = std::chrono::steady_clock::now();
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
    hooks.hydrateCurrentStage = [database] { CurrentStageStore::shared().hydrate(*database); };
    hooks.startCaptureFromSettings = [&](std::function<void()> started) {
        captureStarted = true;
        started();
    };
    TarnwickApp app({.database = database,
                     .secretStore = home.secrets,
                     .preferences = home.preferences.get(),
                     .delegate = &delegate,
                     .resetManager = &reset,
                     .journal = &journal,
                     .watchdog = &watchdog},
                    std::move(hooks));
    app.bootstrap();
    if (!mainThread.drainUntil([&] { return captureStarted; }, std::chrono::seconds(300))) {
        if (state) state->SkipWithError("capture did not start");
        else std::fprintf(stderr, "capture did not start\n");
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (state) {
        state->PauseTiming();
        state->counters["rss_mb"] = statusMegabytes("VmRSS:");
        state->counters["peak_rss_mb"] = statusMegabytes("VmHWM:");
    }
    database->shutdown();
    watchdog.stop();
    if (state) state->ResumeTiming();
    return ms;
}

void startUp(benchmark::State& state) {
    bench::pinOneYearFixtureTimeZone();
    ManualMainThreadExecutor mainThread;
    MainThreadExecutor::install(&mainThread);
    double newDatabaseMs = 0;
    {
        StartupHome fresh(0);
        startOnce(fresh, mainThread, nullptr);
        for (int round = 0; round < 3; ++round) newDatabaseMs += startOnce(fresh, mainThread, nullptr) / 3;
    }
    StartupHome home(static_cast<int>(state.range(0)));
    startOnce(home, mainThread, nullptr);  // seeds the identity and warms the page cache
    double total = 0;
    for (auto _ : state) total += startOnce(home, mainThread, &state);
    state.counters["new_db_ms"] = newDatabaseMs;
    state.counters["ratio_to_new"] = total / static_cast<double>(state.iterations()) / newDatabaseMs;
    std::error_code ec;
    state.counters["file_mb"] = static_cast<double>(fs::file_size(home.database, ec)) / (1024.0 * 1024.0);
    MainThreadExecutor::install(nullptr);
}

void startUpAfterUncleanExit(benchmark::State& state) {
    bench::pinOneYearFixtureTimeZone();
    ManualMainThreadExecutor mainThread;
    MainThreadExecutor::install(&mainThread);
    StartupHome home(static_cast<int>(state.range(0)));
    startOnce(home, mainThread, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(database_open::inUseMarkerPath(home.database)) << "";
        state.ResumeTiming();
        startOnce(home, mainThread, &state);
    }
    MainThreadExecutor::install(nullptr);
}

// The bytes of each table with its indexes. The linked SQLCipher has no dbstat
// table, so each table and each of its declared indexes is copied into an
// empty plaintext file beside the fixture and the pages it added are counted
// (row payloads and index entries as stored; constraint indexes are left out).
void databaseSizePerTable(benchmark::State& state) {
    const auto path = bench::ensureBulkFixture(bulkFixturePath(kOneYear), kOneYear);
    auto db = bench::openBulkFixture(path);
    const fs::path sizing = path.parent_path() / "sizing.sqlite";
    for (auto _ : state) {
        fs::remove(sizing);
        { Connection created(sizing.string(), Connection::OpenMode::readWriteCreate); }  // ATTACH does not create
        db->run("ATTACH DATABASE ? AS sizing KEY ''", sizing.string());
        db->execute("PRAGMA sizing.journal_mode = OFF; PRAGMA sizing.synchronous = OFF");
        const auto pageSize = db->fetchOne<std::int64_t>("PRAGMA sizing.page_size").value_or(4096);
        auto pages = [&] { return db->fetchOne<std::int64_t>("PRAGMA sizing.page_count").value_or(0); };
        std::map<std::string, std::int64_t> bytes;
        const std::regex createIndex(R"(^\s*CREATE\s+(UNIQUE\s+)?INDEX\s+(IF\s+NOT\s+EXISTS\s+)?)", std::regex::icase);
        for (const auto& table : db->fetchColumn<std::string>(
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
            const auto before = pages();
            db->execute("CREATE TABLE sizing.\"" + table + "\" AS SELECT * FROM main.\"" + table + "\"");
            auto indexes = db->prepare("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
            indexes.bind(1, table);
            std::vector<std::string> statements;
            while (indexes.step()) statements.push_back(std::regex_replace(indexes.columnText(0), createIndex, "CREATE INDEX sizing."));
            for (const auto& statement : statements) db->execute(statement);
            bytes[table] = (pages() - before) * pageSize;
        }
        db->execute("DETACH DATABASE sizing");
        fs::remove(sizing);
        const auto words = db->fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events").value_or(1);
        std::error_code ec;
        const auto fileBytes = static_cast<std::int64_t>(fs::file_size(path, ec));
        std::int64_t total = 0;
        std::vector<std::pair<std::int64_t, std::string>> sorted;
        for (const auto& [table, size] : bytes) {
            total += size;
            sorted.emplace_back(size, table);
        }
        std::sort(sorted.rbegin(), sorted.rend());
        std::fprintf(stderr, "%-40s %10s %8s %10s\n", "table (with its indexes)", "MB", "share", "B/word");
        for (const auto& [size, table] : sorted) {
            if (size < 1024 * 1024) continue;
            std::fprintf(stderr, "%-40s %10.1f %7.1f%% %10.1f\n", table.c_str(), static_cast<double>(size) / 1048576.0,
                         100.0 * static_cast<double>(size) / static_cast<double>(total),
                         static_cast<double>(size) / static_cast<double>(words));
        }
        state.counters["file_mb"] = static_cast<double>(fileBytes) / 1048576.0;
        state.counters["tables_mb"] = static_cast<double>(total) / 1048576.0;
        state.counters["file_bytes_per_word"] = static_cast<double>(fileBytes) / static_cast<double>(words);
        state.counters["word_events"] = static_cast<double>(words);
    }
}

// What the mastery runs score, as text: every value of the tables they write
// but the times they ran, and the two averages.
std::string masteryScores(Connection& db) {
    std::string text;
    for (const char* table : {"letter_transitions", "letter_trigrams", "key_stats_v2", "user_word_mastery",
                              "pathology_mastery", "bottleneck_focus"}) {
        auto rows = db.prepare(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
        while (rows.step()) {
            for (int column = 0; column < rows.columnCount(); ++column) {
                const std::string_view name = rows.columnName(column);
                if (name.starts_with("last_")) continue;
                text += rows.isNull(column) ? std::string("-") : rows.columnText(column);
                text += ',';
            }
            text += '\n';
        }
    }
    for (const char* key : {MasteryEngine::kAverageFlightKey, MasteryEngine::kAverageWordCharFlightKey})
        text += db.fetchOne<std::string>("SELECT value FROM settings WHERE key = ?", std::string(key)).value_or("-");
    return text;
}

// Runs the mastery recompute on a new fixture until a run changes none of
// its scores, as years of runs once a minute leave a history: a key without
// scored pairs moves its smoothed flight a step towards its mean at every
// run, for some hundred runs when it has one flight. Returns the runs.
int settleMastery(const fs::path& path) {
    int runs = 0;
    {
        bench::BulkFixtureDatabase fixture("settle", path);
        const MasteryEngine engine;
        std::string before = fixture.manager->requireWriter()->read(masteryScores);
        for (runs = 1; runs <= 1000; ++runs) {
            engine.recompute(*fixture.manager, currentTimeMs());
            std::string after = fixture.manager->requireWriter()->read(masteryScores);
            if (after == before) break;
            before = std::move(after);
        }
    }
    // The next open seeds an install identity of its own, and finds no log to replay.
    auto db = bench::openBulkFixture(path);
    db->execute("DELETE FROM local_install_identity");
    db->execute("PRAGMA wal_checkpoint(TRUNCATE)");
    db->close();
    fs::remove(DatabaseInstallIdentity::sidecarPath(path));
    fs::remove(database_open::inUseMarkerPath(path));
    return runs;
}

// Makes `fixtures/recent-<days>d.sqlite` for bench/startup_app.sh: a bulk
// fixture whose last day is yesterday (UTC), so that no day of it lies after
// today on the real clock, its mastery settled by the program's own runs.
// Made again when an older one ends on another day.
void makeRecentFixture(benchmark::State& state) {
    const int days = static_cast<int>(state.range(0));
    constexpr std::int64_t kDayMs = 86'400'000;
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::int64_t startMs = nowMs / kDayMs * kDayMs - std::int64_t(days + 6) / 7 * 7 * kDayMs;
    const auto path = bulkFixturePath(days).parent_path() / ("recent-" + std::to_string(days) + "d.sqlite");
    const auto stamp = fs::path(path).replace_extension(".start");
    // The stamp names the first day and the bulk fixtures' kind (settled or
    // not), so that a fixture of an older kind is made again too.
    const std::string wanted = std::to_string(startMs) + " " + bench::bulkFixtureFileName(days) + " settled";
    std::string madeFrom;
    if (std::ifstream in(stamp); in) std::getline(in, madeFrom);
    if (madeFrom != wanted) {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
    }
    const bool made = !fs::exists(path);
    for (auto _ : state) bench::ensureBulkFixture(path, days, startMs);
    if (made) state.counters["mastery_runs"] = settleMastery(path);
    std::ofstream(stamp) << wanted << "\n";
    std::error_code ec;
    state.counters["file_mb"] = static_cast<double>(fs::file_size(path, ec)) / (1024.0 * 1024.0);
}

BENCHMARK(makeRecentFixture)->Arg(91)->Arg(kOneYear)->Arg(kFiveYears)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(startUp)->Arg(0)->Arg(kOneYear)->Arg(kFiveYears)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(startUpAfterUncleanExit)->Arg(kOneYear)->Arg(kFiveYears)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(databaseSizePerTable)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tarnwick
