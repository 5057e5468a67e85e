// The spelling repairs over a long history, as the program runs them at
// start-up (through the database manager, real Hunspell dictionaries, the
// overview projected): total time, the longest single read and write of the
// database, the writes over 100 ms and the spread of the writes' times, and
// the peak resident memory. The false-positive repair reads every word event
// marked misspelled; the synthetic fixture's words are mostly no
// dictionary's: the first run clears the flags of its few real words, later
// runs read all and change nothing. The fixtures are the bulk ones of the
// start-up benchmark (made on first use).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "app/ApplicationQueries.hpp"
#include "capture/DatabaseSpellBackfillStore.hpp"
#include "capture/LearnedWordStore.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "language/WordList.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "shared/Preferences.hpp"
#include "shared/ResourceDirectory.hpp"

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
    std::int64_t timedWrite(F&& call) {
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

void falsePositiveRepair(benchmark::State& state) {
    const int days = static_cast<int>(state.range(0));
    const auto path = bench::ensureBulkFixture(
        bench::defaultOneYearFixturePath().parent_path() / ("bulk-v2-" + std::to_string(days) + "d.sqlite"), days);
    const fs::path home = fs::temp_directory_path() / ("tarnwick-bench-backfill-" + std::to_string(::getpid()));
    Preferences preferences(home / "preferences.json");
    {
        auto db = bench::openBulkFixture(path);
        if (db->fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'local_install_identity'").value_or(0))
            db->execute("DELETE FROM local_install_identity");
    }
    fs::remove(DatabaseInstallIdentity::sidecarPath(path));
    fs::remove(DatabaseManager::inUseMarkerPath(path));
    auto secrets = std::make_shared<InMemorySecretStore>();
    secrets->write(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount, bulkKeyBytes(), "bench");
    DatabaseManager::Dependencies deps;
    deps.secretStore = secrets;
    deps.databasePath = path;
    deps.preferences = &preferences;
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
        const bool projected = manager->requireReader()->read(
            [&](Connection& db) { return DatabaseManager::fetchOverviewProjectionMeta(db, source).has_value(); });
        if (!projected) overview.rebuild(source, bench::bulkFixtureEndMs(days));
    }

    WordList words(resourceDirectory(), preferences);
    HunspellSpellChecker checker;
    InMemoryTypingLanguages languages{{*LanguageCode::make("en")}};
    InMemoryLearnedWordStore learned;
    SpellCheckEngine engine(checker, words, languages, learned);
    engine.invalidateCache(languages.typingLanguages().version);

    const std::string marker = "spell_backfill_bench_done";
    DatabaseSpellBackfillStore store(manager);
    std::int64_t flagged = 0;
    manager->requireReader()->read([&](Connection& db) {
        flagged = db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events WHERE was_misspelled = 1").value_or(0);
        return 0;
    });
    for (auto _ : state) {
        TimedStore timed(store);
        engine.runFalsePositiveBackfill(timed, marker, manager->backgroundStopToken());
        state.counters["longest_read_ms"] = timed.longestRead;
        state.counters["longest_write_ms"] = timed.longestWrite;
        state.counters["pages"] = static_cast<double>(timed.pages);
        state.counters["writes"] = static_cast<double>(timed.writeMs.size());
        state.counters["writes_over_100ms"] = static_cast<double>(timed.writesOver(100));
        state.counters["write_p50_ms"] = timed.writeQuantile(0.5);
        state.counters["write_p90_ms"] = timed.writeQuantile(0.9);
        state.counters["write_p99_ms"] = timed.writeQuantile(0.99);
        state.PauseTiming();
        manager->requireWriter()->write([&](Connection& db) {
            db.run("DELETE FROM settings WHERE key IN (?, ?)", marker, SpellCheckEngine::backfillProgressKey(marker));
        });
        state.ResumeTiming();
    }
    state.counters["flagged_events"] = static_cast<double>(flagged);
    state.counters["events_per_s"] =
        benchmark::Counter(static_cast<double>(flagged) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
    manager->shutdown();
    DatabaseManager::setCorrectionCostProvider(nullptr);
    fs::remove_all(home);
}

BENCHMARK(falsePositiveRepair)->Arg(365)->Arg(1825)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace tarnwick
