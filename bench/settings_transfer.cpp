// Export, import and automatic backups of the typing database: the argon2id
// key derivation (time and peak memory), and export, import and a backup run
// of a 28-day heavy-typing fixture (time, peak memory, file size).
//
// The fixture file is copied into a private folder first, so the imports
// replace only the copy.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "BulkFixtureDatabase.hpp"
#include "settings/DatabaseBackupManager.hpp"

namespace tarnwick::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFixtureDays = 28;
constexpr const char* kPassphrase = "benchmark passphrase";

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A copy of the 28-day fixture, opened as the program opens its database,
// with a backup manager over it.
struct TransferFixture {
    TransferFixture()
        : home(fs::temp_directory_path() / ("tarnwick-bench-settings-" + std::to_string(::getpid()))),
          preferences(home / "preferences.json") {
        const auto source = ensureBulkFixture(
            defaultOneYearFixturePath().parent_path() / ("bulk-v2-" + std::to_string(kFixtureDays) + "d.sqlite"),
            kFixtureDays);
        fs::create_directories(home / "data");
        const fs::path path = home / "data" / "tarnwick.sqlite";
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        {
            auto db = openBulkFixture(path);
            if (db->fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'local_install_identity'")
                    .value_or(0))
                db->execute("DELETE FROM local_install_identity");
        }
        secrets = std::make_shared<InMemorySecretStore>();
        secrets->write(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount, bulkFixtureKeyBytes(), "bench");
        DatabaseManager::Dependencies deps;
        deps.secretStore = secrets;
        deps.databasePath = path;
        deps.preferences = &preferences;
        AppMigrations::install(deps);
        manager = DatabaseManager::create(deps);
        manager->openDatabase(false);
        backups = DatabaseBackupManager::create({manager, secrets, &preferences, [this] { return nowMs; }, {}});
    }
    ~TransferFixture() {
        backups->drain();
        manager->shutdown();
        fs::remove_all(home);
    }

    fs::path home;
    Preferences preferences;
    std::shared_ptr<InMemorySecretStore> secrets;
    std::shared_ptr<DatabaseManager> manager;
    std::shared_ptr<DatabaseBackupManager> backups;
    std::int64_t nowMs = 1'800'000'000'000;
};

void BM_DeriveBackupKey(benchmark::State& state) {
    const std::vector<std::uint8_t> salt(16, 7);
    for (auto _ : state) benchmark::DoNotOptimize(DatabaseBackupManager::deriveBackupKey(kPassphrase, salt));
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_DeriveBackupKey)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Export28Days(benchmark::State& state) {
    TransferFixture fixture;
    const fs::path file = fixture.home / "export.tarnwick";
    for (auto _ : state) fixture.backups->exportDatabase(kPassphrase, file);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    state.counters["database_MiB"] =
        static_cast<double>(DatabaseManager::databaseFilesTotalSize(fixture.manager->databasePath())) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_Export28Days)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Import28Days(benchmark::State& state) {
    TransferFixture fixture;
    const fs::path file = fixture.home / "export.tarnwick";
    fixture.backups->exportDatabase(kPassphrase, file);
    for (auto _ : state) {
        fixture.backups->importDatabase(file, kPassphrase);
        state.PauseTiming();
        fs::remove_all(fixture.home / "data" / "import-safety");
        state.ResumeTiming();
    }
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_Import28Days)->Unit(benchmark::kMillisecond)->Iterations(3);

// One run as each launch makes it: no key derivation (the key is stored).
void BM_AutoBackupRun28Days(benchmark::State& state) {
    TransferFixture fixture;
    fixture.backups->enableAutoBackup(kPassphrase);
    for (auto _ : state) {
        fixture.nowMs += 86'400'000;  // one backup a day: each run is on a new day
        fixture.backups->runAutoBackup();
    }
    state.counters["backups_kept"] =
        static_cast<double>(DatabaseBackupManager::listBackups(fixture.backups->backupsDirectory()).size());
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_AutoBackupRun28Days)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarnwick::bench
