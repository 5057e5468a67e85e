// The spelling repairs over a long history, as the program runs them at
// start-up (through the database manager, real Hunspell dictionaries, the
// overview projected): total time, the longest single read and write of the
// database, the writes over 100 ms and the spread of the writes' times, and
// the peak resident memory. The false-positive repair reads every word event
// marked misspelled; the synthetic fixture's words are mostly no
// dictionary's: the first run clears the flags of its few real words, later
// runs read all and change nothing. The misspelling repair marks those words
// (most of the fixture's rows), on a new copy of the fixture each run; its
// `cpu_s` is the process's processor time over the run (the writes' triggers
// included). The fixtures are the bulk ones of the start-up benchmark (made
// on first use): misspellingRepair/42 (some 230 k words) is quick to repeat.
//
// Figures (Debug -O1 test build, shared machine at load 2-7): the misspelling
// repair's processor time, its flag changes filing each word again through
// the summary triggers before, adjusting the summaries in place after:
//   42 days, 117 k words marked: 6.9-7.1 s before, 3.5 s after (in a
//     busier spell 8.1 s and 4.1-5.8 s); the flag updates themselves,
//     triggers included, 4.7 s and 1.4 s: 40 and 12 us a word, by the
//     statement profile of bench/query_plans/sql_trace.cpp.
//   one year, 1.03 M words marked: 59.0 s before, 35.8 s after (57 and
//     35 us a word); the rest is the candidate reads, the days' recounts and
//     overview rows, the commits and the spell checks.
// Release build, load under 2, the flag update prepared for each slice of
// 500 events before (it compiles the word events' triggers each time), once
// per connection after, the ids bound as one array: 42 days 3.4-3.8 s
// before, 3.2-3.3 s after (three runs each); one year 26.4-26.7 s before
// (a third run, in a busier spell, 36.3 s), 23.6-23.7 s after, its writes
// over 100 ms 12-20 of 371 before, 6-9 after.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <type_traits>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "app/ApplicationQueries.hpp"
#include "capture/DatabaseSpellBackfillStore.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "language/WordList.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "shared/Preferences.hpp"
#include "shared/ResourceDirectory.hpp"
#include "tests/support/InMemoryLearnedWordStore.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

template <typename F>
auto timed(double& longest, F&& call) {
    const auto began = std::chrono::steady_clock::now();
    auto value = call();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    return value;
}

// Times every call of the store it wraps.
class TimedStore final : public SpellBackfillStore {
public:
    explicit TimedStore(SpellBackfillStore& inner) : inner_(inner) {}
    std::optional<std::string> settingValue(const std::string& key) override { return inner_.settingValue(key); }
    void setSettingValue(const std::string& value, const std::string& key) override { inner_.setSettingValue(value, key); }
    Page readMisspellingCandidates(std::int64_t after, const std::vector<std::string>& bundles, PageBound bound) override {
        ++pages;
        return timed(longestRead, [&] { return inner_.readMisspellingCandidates(after, bundles, bound); });
    }
    Page readFalsePositiveCandidates(std::int64_t after, PageBound bound) override {
        ++pages;
        return timed(longestRead, [&] { return inner_.readFalsePositiveCandidates(after, bound); });
    }
    std::int64_t markMisspelled(const std::vector<std::int64_t>& ids, const std::vector<std::string>& bundles,
                                const std::string& key, std::int64_t progress) override {
        return timedWrite([&] { return inner_.markMisspelled(ids, bundles, key, progress); });
    }
    std::int64_t clearMisspelled(const std::vector<std::int64_t>& ids, const std::string& key,
                                 std::int64_t progress) override {
        return timedWrite([&] { return inner_.clearMisspelled(ids, key, progress); });
    }
    Page readRepairCandidates(std::int64_t after, const std::vector<std::string>& bundles, PageBound bound) override {
        ++pages;
        return timed(longestRead, [&] { return inner_.readRepairCandidates(after, bundles, bound); });
    }
    RepairCounts repairFlags(const std::vector<std::int64_t>& marked, const std::vector<std::int64_t>& cleared,
                             const std::vector<std::string>& bundles, const std::string& key,
                             std::int64_t progress) override {
        return timedWrite([&] { return inner_.repairFlags(marked, cleared, bundles, key, progress); });
    }

    // The given share (0-1) of the writes took at most this long.
    double writeQuantile(double share) const {
        if (writeMs.empty()) return 0;
        auto sorted = writeMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1))];
    }
    std::int64_t writesOver(double ms) const {
        return std::count_if(writeMs.begin(), writeMs.end(), [&](double took) { return took > ms; });
    }

    double longestRead = 0, longestWrite = 0;
    std::int64_t pages = 0;
    std::vector<double> writeMs;

private:
    template <typename F>
    std::invoke_result_t<F&> timedWrite(F&& call) {
        double took = 0;
        const auto changed = timed(took, call);
        writeMs.push_back(took);
        longestWrite = std::max(longestWrite, took);
        return changed;
    }

    SpellBackfillStore& inner_;
};

SecretBytes bulkKeyBytes() {
    const std::string text = bench::kBulkFixtureKeyText;
    SecretBytes bytes;
    for (std::size_t i = 2; i + 1 < text.size() - 1; i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The program's database, spell checker and projected overview, opened on the
// fixture at `path`.
class BackfillBench {
public:
    BackfillBench(const fs::path& path, int days)
        : home_(fs::temp_directory_path() / ("tarnwick-bench-backfill-" + std::to_string(::getpid()))),
          preferences_(home_ / "preferences.json"),
          words_(resourceDirectory(), preferences_),
          engine_(checker_, words_, languages_, learned_),
          manager_(openManager(path, days)) {
        engine_.invalidateCache(languages_.typingLanguages().version);
    }
    ~BackfillBench() {
        manager_->shutdown();
        overview_source_queries::setCorrectionCostProvider(nullptr);
        fs::remove_all(home_);
    }
    BackfillBench(const BackfillBench&) = delete;
    BackfillBench& operator=(const BackfillBench&) = delete;

    DatabaseManager& manager() { return *manager_; }
    const std::shared_ptr<DatabaseManager>& sharedManager() { return manager_; }
    SpellCheckEngine& engine() { return engine_; }

    std::int64_t misspelledEvents() {
        return manager_->requireReader()->read([](Connection& db) {
            return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events WHERE was_misspelled = 1").value_or(0);
        });
    }

private:
    std::shared_ptr<DatabaseManager> openManager(const fs::path& path, int days);

    fs::path home_;
    Preferences preferences_;
    WordList words_;
    HunspellSpellChecker checker_;
    InMemoryTypingLanguages languages_{{*LanguageCode::make("en")}};
    InMemoryLearnedWordStore learned_;
    SpellCheckEngine engine_;
    std::shared_ptr<DatabaseManager> manager_;
};

std::shared_ptr<DatabaseManager> BackfillBench::openManager(const fs::path& path, int days) {
    {
        auto db = bench::openBulkFixture(path);
        if (db->fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'local_install_identity'").value_or(0))
            db->execute("DELETE FROM local_install_identity");
    }
    fs::remove(DatabaseInstallIdentity::sidecarPath(path));
    fs::remove(database_open::inUseMarkerPath(path));
    auto secrets = std::make_shared<InMemorySecretStore>();
    secrets->write(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount, bulkKeyBytes(), "bench");
    DatabaseManager::Dependencies deps;
    deps.secretStore = secrets;
    deps.databasePath = path;
    deps.preferences = &preferences_;
    AppMigrations::install(deps);
    installApplicationQueries();
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(false);
    // Projected as the program has it once the dashboard was shown, so that
    // each write rebuilds the overview rows of the days it recounts.
    const auto sources = manager->requireReader()->read(
        [](Connection& db) { return db.fetchColumn<std::string>("SELECT DISTINCT input_source_id FROM daily_stats"); });
    OverviewProjectionEngine overview({manager, [end = bench::bulkFixtureEndMs(days)] { return end; }, {}});
    for (const auto& source : sources) {
        const bool projected = manager->requireReader()->read([&](Connection& db) {
            return overview_projection_queries::fetchOverviewProjectionMeta(db, source).has_value();
        });
        if (!projected) overview.rebuild(source, bench::bulkFixtureEndMs(days));
    }
    return manager;
}

void recordWrites(benchmark::State& state, const TimedStore& timed) {
    state.counters["longest_read_ms"] = timed.longestRead;
    state.counters["longest_write_ms"] = timed.longestWrite;
    state.counters["writes"] = static_cast<double>(timed.writeMs.size());
    state.counters["writes_over_100ms"] = static_cast<double>(timed.writesOver(100));
    state.counters["write_p50_ms"] = timed.writeQuantile(0.5);
    state.counters["write_p90_ms"] = timed.writeQuantile(0.9);
    state.counters["write_p99_ms"] = timed.writeQuantile(0.99);
}

void falsePositiveRepair(benchmark::State& state) {
    const int days = static_cast<int>(state.range(0));
    const auto path = bench::ensureBulkFixture(bench::bulkFixturePath(days), days);
    BackfillBench bench(path, days);
    auto& manager = bench.manager();
    const std::string marker = "spell_backfill_bench_done";
    DatabaseSpellBackfillStore store(bench.sharedManager());
    const std::int64_t flagged = bench.misspelledEvents();
    for (auto _ : state) {
        TimedStore timed(store);
        bench.engine().runFalsePositiveBackfill(timed, marker, manager.backgroundStopToken());
        recordWrites(state, timed);
        state.counters["pages"] = static_cast<double>(timed.pages);
        state.PauseTiming();
        manager.requireWriter()->write([&](Connection& db) {
            db.run("DELETE FROM settings WHERE key IN (?, ?)", marker, SpellCheckEngine::backfillProgressKey(marker));
        });
        state.ResumeTiming();
    }
    state.counters["flagged_events"] = static_cast<double>(flagged);
    state.counters["events_per_s"] =
        benchmark::Counter(static_cast<double>(flagged) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}

BENCHMARK(falsePositiveRepair)->Arg(365)->Arg(1825)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A first run of repairs on a copy of the fixture (removed after): `run`
// gets the engine, the store and the stop token.
template <typename Run>
void repairsOnACopy(benchmark::State& state, int days, Run run) {
    const auto fixture = bench::ensureBulkFixture(bench::bulkFixturePath(days), days);
    const fs::path copy = fs::temp_directory_path() / ("tarnwick-bench-misspelling-" + std::to_string(::getpid()) +
                                                       ".sqlite");
    const auto removeCopy = [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy.string() + suffix);
    };
    for (auto _ : state) {
        state.PauseTiming();
        removeCopy();
        fs::copy_file(fixture, copy);
        {
            BackfillBench bench(copy, days);
            const std::int64_t before = bench.misspelledEvents();
            DatabaseSpellBackfillStore store(bench.sharedManager());
            TimedStore timed(store);
            state.ResumeTiming();
            const double cpuBefore = processCpuSeconds();
            run(bench.engine(), timed, bench.manager().backgroundStopToken());
            const double cpu = processCpuSeconds() - cpuBefore;
            state.PauseTiming();
            recordWrites(state, timed);
            const std::int64_t marked = bench.misspelledEvents() - before;
            state.counters["cpu_s"] = cpu;
            state.counters["pages"] = static_cast<double>(timed.pages);
            state.counters["marked_events"] = static_cast<double>(marked);
            state.counters["cpu_us_per_marked"] = marked > 0 ? cpu * 1e6 / static_cast<double>(marked) : 0;
        }
        removeCopy();
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}

// The first run of the misspelling repair.
void misspellingRepair(benchmark::State& state) {
    repairsOnACopy(state, static_cast<int>(state.range(0)),
                   [](SpellCheckEngine& engine, SpellBackfillStore& store, std::stop_token stop) {
                       engine.runMisspellingBackfill(store, stop);
                   });
}

BENCHMARK(misspellingRepair)->Arg(42)->Arg(365)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The start-up's repairs on a history from before the flags were kept: one
// walk (second argument 1), or the repairs one after the other (0).
void startUpSpellingRepairs(benchmark::State& state) {
    const bool together = state.range(1) != 0;
    repairsOnACopy(state, static_cast<int>(state.range(0)),
                   [together](SpellCheckEngine& engine, SpellBackfillStore& store, std::stop_token stop) {
                       const std::vector<std::string> markers{"spell_backfill_v2_done", "spell_backfill_v3_done"};
                       if (together) {
                           engine.runBackfills(store, markers, stop);
                           return;
                       }
                       engine.runMisspellingBackfill(store, stop);
                       engine.runFalsePositiveBackfills(store, markers, stop);
                   });
}

BENCHMARK(startUpSpellingRepairs)
    ->Args({42, 0})
    ->Args({42, 1})
    ->Args({365, 0})
    ->Args({365, 1})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace tarnwick
