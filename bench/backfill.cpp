// The spelling repairs over a long history, as the program runs them at
// start-up (through the database manager, real Hunspell dictionaries): total
// time, the longest single read and write of the database, and the peak
// resident memory. The false-positive repair reads every word event marked
// misspelled; the synthetic fixture's words are mostly no dictionary's: the
// first run clears the flags of its few real words, later runs read all and
// change nothing. The fixtures are the bulk ones of the start-up benchmark
// (made on first use).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "OneYearFixture.hpp"
#include "capture/DatabaseSpellBackfillStore.hpp"
#include "capture/LearnedWordStore.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "dashboard/WordList.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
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
        return timed(longestWrite, [&] { return inner_.markMisspelled(ids, bundles, key, progress); });
    }
    std::int64_t clearMisspelled(const std::vector<std::int64_t>& ids, const std::string& key,
                                 std::int64_t progress) override {
        return timed(longestWrite, [&] { return inner_.clearMisspelled(ids, key, progress); });
    }

    double longestRead = 0, longestWrite = 0;
    std::int64_t pages = 0;

private:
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
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(false);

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
    fs::remove_all(home);
}

BENCHMARK(falsePositiveRepair)->Arg(365)->Arg(1825)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace tarnwick
