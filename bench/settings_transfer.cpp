// Export, import and automatic backups of the typing database: the argon2id
// key derivation (time and peak memory), export, import and a backup run of
// bulk fixtures of 28 days, one year and five years (time, peak memory, file
// size), and the import's check of its image on one connection and on several.
//
// The fixture file is copied into a private folder first, so the imports
// replace only the copy. The five-year database is about 8 GB: its import
// goes into a new installation's empty database (no safety copy of a second
// 8 GB), and the copy is dropped once exported, so that no run needs more than
// three times the database on disk.
//
// Peak memory is the process's high-water mark of resident memory, reset at
// the start of each benchmark (/proc/self/clear_refs), so each figure is its
// own operation's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BulkFixtureDatabase.hpp"
#include "models/db/ImageIntegrityCheck.hpp"
#include "models/db/SealedScratchFile.hpp"
#include "settings/DatabaseBackupManager.hpp"

namespace tarnwick::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassphrase = "benchmark passphrase";
constexpr int kFiveYears = 1825;

// A line "<name>: <n> kB" of /proc/self/status, in MiB.
double statusMiB(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1)) / 1024.0;
    }
    return 0;
}

// Starts a new high-water mark at the resident memory of now, which the
// benchmark reports beside its peak (a fixture made by this process leaves
// some behind).
void resetPeakResident(benchmark::State& state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    state.counters["start_rss_MiB"] = statusMiB("VmRSS");
}

double peakResidentMiB() { return statusMiB("VmHWM"); }

double mebibytes(std::uintmax_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// A database opened as the program opens its own, with a backup manager over
// it: a copy of the `days`-day fixture, or, with `days` 0, a new empty one.
struct TransferFixture {
    explicit TransferFixture(int days)
        : home(fs::temp_directory_path() / ("tarnwick-bench-settings-" + std::to_string(::getpid()))),
          preferences(home / "preferences.json") {
        fs::create_directories(home / "data");
        if (days > 0) {
            const fs::path source = ensureBulkFixture(bulkFixturePath(days), days);
            fs::copy_file(source, path(), fs::copy_options::overwrite_existing);
            // A fixture another program has open may hold committed pages in its log.
            const fs::path log = fs::canonical(source).string() + "-wal";
            if (fs::exists(log)) fs::copy_file(log, path().string() + "-wal", fs::copy_options::overwrite_existing);
            auto db = openBulkFixture(path());
            if (db->fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'local_install_identity'")
                    .value_or(0))
                db->execute("DELETE FROM local_install_identity");
        }
        open(days > 0);
    }
    ~TransferFixture() {
        close();
        fs::remove_all(home);
    }

    fs::path path() const { return home / "data" / "tarnwick.sqlite"; }

    // `fixtureKey`: the file is the fixture's copy, else none is there yet.
    void open(bool fixtureKey) {
        secrets = std::make_shared<InMemorySecretStore>();
        if (fixtureKey)
            secrets->write(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount, bulkFixtureKeyBytes(), "bench");
        DatabaseManager::Dependencies deps;
        deps.secretStore = secrets;
        deps.databasePath = path();
        deps.preferences = &preferences;
        AppMigrations::install(deps);
        manager = DatabaseManager::create(deps);
        manager->openDatabase(false);
        backups = DatabaseBackupManager::create({manager, secrets, &preferences, [this] { return nowMs; }, {}});
    }
    void close() {
        if (!manager) return;
        backups->drain();
        manager->shutdown();
        backups.reset();
        manager.reset();
    }
    // Drops the database and its folder and opens a new empty one in its place.
    void replaceWithNewInstall() {
        close();
        fs::remove_all(home / "data");
        fs::create_directories(home / "data");
        open(false);
    }
    std::optional<std::string> lastBackupError() const {
        const auto config = backups->readBackupConfig();
        return config ? config->lastError : std::nullopt;
    }
    double databaseMiB() const { return mebibytes(DatabaseManager::databaseFilesTotalSize(path())); }

    fs::path home;
    Preferences preferences;
    std::shared_ptr<InMemorySecretStore> secrets;
    std::shared_ptr<DatabaseManager> manager;
    std::shared_ptr<DatabaseBackupManager> backups;
    std::int64_t nowMs = 1'800'000'000'000;
};

void BM_DeriveBackupKey(benchmark::State& state) {
    const std::vector<std::uint8_t> salt(16, 7);
    resetPeakResident(state);
    for (auto _ : state) benchmark::DoNotOptimize(DatabaseBackupManager::deriveBackupKey(kPassphrase, salt));
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_DeriveBackupKey)->Unit(benchmark::kMillisecond)->Iterations(5);

// Argument: the fixture's days.
void BM_Export(benchmark::State& state) {
    TransferFixture fixture(static_cast<int>(state.range(0)));
    const fs::path file = fixture.home / "export.tarnwick";
    resetPeakResident(state);
    for (auto _ : state) fixture.backups->exportDatabase(kPassphrase, file);
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["file_MiB"] = mebibytes(fs::file_size(file));
    state.counters["database_MiB"] = fixture.databaseMiB();
}
BENCHMARK(BM_Export)->Arg(28)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Export)->Arg(365)->Arg(kFiveYears)->Unit(benchmark::kMillisecond)->Iterations(1);

// Arguments: the fixture's days; 1 to import over the database the file was
// exported from (with its safety copy), 0 into a new installation.
void BM_Import(benchmark::State& state) {
    TransferFixture fixture(static_cast<int>(state.range(0)));
    const fs::path file = fixture.home / "export.tarnwick";
    fixture.backups->exportDatabase(kPassphrase, file);
    if (state.range(1) == 0) fixture.replaceWithNewInstall();
    resetPeakResident(state);
    for (auto _ : state) {
        fixture.backups->importDatabase(file, kPassphrase);
        state.PauseTiming();
        fs::remove_all(fixture.home / "data" / "import-safety");
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["file_MiB"] = mebibytes(fs::file_size(file));
    state.counters["database_MiB"] = fixture.databaseMiB();
}
BENCHMARK(BM_Import)->Args({28, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import)->Args({365, 1})->Args({kFiveYears, 0})->Unit(benchmark::kMillisecond)->Iterations(1);

// The check of an import's image before it replaces anything, alone: one
// `PRAGMA integrity_check` on one connection (0) or the check split over
// several (1). Arguments: the fixture's days, the way.
void BM_ImportImageCheck(benchmark::State& state) {
    TransferFixture fixture(static_cast<int>(state.range(0)));
    const fs::path image = SealedScratchFile::freshPath(fixture.home / "data", "import");
    const ScratchFileRemover removeImage(image);
    {
        SealedScratchFile out(image, /*create=*/true);
        fixture.manager->exportPlaintextDatabase([&](std::span<const std::uint8_t> chunk) { out.append(chunk); });
    }
    const bool split = state.range(1) == 1;
    const auto options = ImageIntegrityCheck::defaultOptions();
    resetPeakResident(state);
    for (auto _ : state) {
        const std::string verdict = split ? ImageIntegrityCheck::run(image, options)
                                          : ImageIntegrityCheck::runSingle(image, 32 * 1024);
        if (verdict != "ok") state.SkipWithError(verdict.c_str());
    }
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["workers"] = split ? options.workers : 1;
    state.counters["image_MiB"] = mebibytes(fs::file_size(image));
}
BENCHMARK(BM_ImportImageCheck)->Args({28, 0})->Args({28, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportImageCheck)->Args({365, 0})->Args({365, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

// One run as each launch makes it: no key derivation (the key is stored).
// Argument: the fixture's days.
void BM_AutoBackupRun(benchmark::State& state) {
    TransferFixture fixture(static_cast<int>(state.range(0)));
    fixture.backups->enableAutoBackup(kPassphrase);
    resetPeakResident(state);
    for (auto _ : state) {
        fixture.nowMs += 86'400'000;  // one backup a day: each run is on a new day
        fixture.backups->runAutoBackup();
    }
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    const auto kept = DatabaseBackupManager::listBackups(fixture.backups->backupsDirectory());
    state.counters["backups_kept"] = static_cast<double>(kept.size());
    state.counters["file_MiB"] = kept.empty() ? 0.0 : mebibytes(fs::file_size(kept.front()));
    if (const auto error = fixture.lastBackupError()) state.SkipWithError(error->c_str());
}
BENCHMARK(BM_AutoBackupRun)->Arg(28)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AutoBackupRun)->Arg(365)->Arg(kFiveYears)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tarnwick::bench
