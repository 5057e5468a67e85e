#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/CapturePersistenceQueue.hpp"
#include "capture/KeyboardGeometry.hpp"
#include "capture/WordPersistence.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// People type at most about 25 keys, some 5 words, a second.
constexpr double kHumanWordsPerSecond = 5.0;

const std::vector<std::string> kWords{"the",   "quick", "brown", "fox",   "jumps", "over",  "lazy",  "dog",
                                      "typing", "coach", "local", "words", "every", "day",   "keys",  "speed",
                                      "write", "house", "about", "there", "which", "would", "their", "could"};

// A real encrypted database with the application's schema, in a private home.
class PersistenceBench {
public:
    PersistenceBench() {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        ::setenv("TARNWICK_HOME", dir_.c_str(), 1);
        preferences_ = std::make_unique<Preferences>(dir_ / "preferences.json");
        DatabaseManager::Dependencies deps;
        deps.secretStore = std::make_shared<InMemorySecretStore>();
        deps.databasePath = dir_ / "tarnwick.sqlite";
        deps.preferences = preferences_.get();
        deps.mainThread = &mainThread_;
        deps.registerMigrations = [](DatabaseMigrator& migrator) {
            AppMigrations::registerMigrations(migrator, [] {
                return std::optional<AppMigrations::WordSet>(AppMigrations::WordSet(kWords.begin(), kWords.end()));
            });
        };
        deps.applyMigrations = [](DatabasePool& pool, const DatabaseMigrator& migrator) {
            AppMigrations::migrate(pool, migrator);
        };
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);

        WordPersistence::Services services;
        services.checkWord = [](const std::string&, bool) {
            return std::optional<SpellCheckEngine::Verdict>(SpellCheckEngine::Verdict{true, LanguageCode::english()});
        };
        services.isDictionaryWord = [](const std::string&) { return true; };
        services.primaryTypingLanguage = [] { return LanguageCode::english(); };
        persistence = std::make_unique<WordPersistence>(manager, services);

        CapturePersistenceQueue::Options options;
        options.db = manager;
        queue = CapturePersistenceQueue::create(std::move(options));
    }
    ~PersistenceBench() {
        queue->shutdown();
        queue->drain(std::chrono::seconds(30), std::chrono::milliseconds(10));
        queue.reset();
        manager->shutdown();
        manager.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A word typed at 80 ms a key, every fourth one with a corrected slip.
    WordPersistencePayload payload(std::size_t index) {
        const std::string& word = kWords[index % kWords.size()];
        const bool slip = index % 4 == 0;
        const auto& keycodes = KeyboardGeometry::qwerty().keycodeForKey;
        WordPersistencePayload p;
        std::uint64_t at = 1'000'000'000 + index * 1'000'000'000ULL;
        p.startTimestamp = at;
        for (std::size_t i = 0; i < word.size(); ++i) {
            const std::string c(1, word[i]);
            if (slip && i == 1) {
                p.keystrokes.push_back({"x", keycodes.at("x"), at, false, 0});
                at += 80'000'000;
                p.keystrokes.push_back({"\b", 51, at, true, 0});
                at += 80'000'000;
            }
            p.keystrokes.push_back({c, keycodes.at(c), at, false, 0});
            at += 80'000'000;
        }
        p.currentBuffer = word;
        p.originalBuffer = slip ? word.substr(0, 1) + "x" : word;
        p.hadCorrections = slip;
        p.appBundleId = "com.example.editor";
        p.inputSourceID = "com.apple.keylayout.US";
        p.attemptID = AttemptID::make();
        p.sessionID = UUID::random();
        return p;
    }

    std::shared_ptr<DatabaseManager> manager;
    std::unique_ptr<WordPersistence> persistence;
    std::shared_ptr<CapturePersistenceQueue> queue;

private:
    fs::path dir_;
    std::unique_ptr<Preferences> preferences_;
    ManualMainThreadExecutor mainThread_;
};

// Words per second through the persistence queue into the encrypted database,
// each with its replay, every statistics table and its spelling update.
void WordsThroughPersistence(benchmark::State& state) {
    PersistenceBench bench;
    const auto batch = static_cast<std::size_t>(state.range(0));
    std::size_t index = 0;
    std::int64_t stored = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < batch; ++i) {
            auto payload = std::make_shared<WordPersistencePayload>(bench.payload(index++));
            const bool admitted = bench.queue->enqueueWordEventWrite(
                256,
                [&bench, payload] { return bench.persistence->persistWord(*payload, "prose").signal; },
                [&stored](CaptureWriteQueue::Signal signal) {
                    if (signal == CaptureWriteQueue::Signal::healthy) ++stored;
                });
            if (!admitted) state.SkipWithError("write refused");
        }
        bench.queue->drain(std::chrono::seconds(60), std::chrono::milliseconds(1));
    }
    state.SetItemsProcessed(stored);
    state.counters["words_per_s"] = benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
    state.counters["x_human_limit"] =
        benchmark::Counter(static_cast<double>(stored) / kHumanWordsPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(WordsThroughPersistence)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
