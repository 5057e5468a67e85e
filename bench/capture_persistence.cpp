// Words per second through the word write, against a floor that runs the same
// statements on the same schema with prepared statements reused and one
// transaction per word, measured in the same run. `x_floor` is the ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/CapturePersistenceQueue.hpp"
#include "capture/KeystrokeStatistics.hpp"
#include "capture/WordPersistence.hpp"
#include "diagnosis/DiagnosisEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/SpellingQueries.hpp"
#include "models/queries/StatisticsBatchQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/Formatters.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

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
        options.wordBatchTransaction = persistence->sharedTransaction();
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

// The floor's word: everything the write path derives before its transaction.
struct FloorWord {
    WordEvent event;
    std::string replay;
    std::string hesitations;
    KeystrokeStatistics::WordWrite statistics;
};

FloorWord floorWord(const WordPersistencePayload& payload) {
    FloorWord word;
    const std::int64_t now = currentTimeMs();
    WordEvent& event = word.event;
    event.timestamp = now;
    event.appBundleId = payload.appBundleId;
    event.inputSourceId = payload.inputSourceID;
    event.firstAttempt = payload.originalBuffer;
    event.finalWord = payload.currentBuffer;
    event.wasCorrected = payload.hadCorrections;
    event.wasMisspelled = false;
    event.durationMs = 400;
    event.isRealWord = 1;
    event.typingDomain = "prose";
    event.classificationSource = "legacy_detect";
    event.eventSource = "passive";
    event.errorPositions = payload.hadCorrections ? "[1]" : "[]";
    event.errorKeys = payload.hadCorrections ? R"(["x"])" : "[]";
    event.intendedKeys = payload.hadCorrections ? R"(["h"])" : "[]";
    if (payload.hadCorrections) event.errorTypes = R"(["substitution"])";
    event.classificationRetryCount = 0;
    word.replay = WordPersistence::replayJson(payload.keystrokes);
    word.hesitations = "[]";
    const auto analysis = KeystrokeStatistics::analyze(payload.keystrokes);
    auto& statistics = word.statistics;
    statistics.appBundleId = payload.appBundleId;
    statistics.inputSourceId = payload.inputSourceID;
    statistics.dayKey = formatDayKey(std::chrono::system_clock::now());
    statistics.writeTimeMs = now;
    statistics.wasCorrected = payload.hadCorrections;
    statistics.flightCapMs = KeystrokeStatistics::flightCap(std::nullopt);
    statistics.counters = analysis.counters;
    statistics.rows = KeystrokeStatistics::wordRows(KeystrokeStatistics::keyInputs(analysis.keystrokes),
                                                    KeystrokeStatistics::transitionInputs(analysis.keystrokes),
                                                    statistics.dayKey, payload.inputSourceID, true,
                                                    statistics.flightCapMs);
    return word;
}

// One timed round of the floor over `words`: per word, one write transaction
// on the writer with the write path's statements (the flight setting read, the
// word row with its mastery and transfer-test statements, the replay, every
// statistics table, the trigram stamp, the spelling verdict), prepared
// statements reused; no queue, no threads, nothing derived inside the timing.
double floorRound(PersistenceBench& bench, std::vector<FloorWord>& words) {
    for (auto& word : words) word.event.attemptId = AttemptID::make().rawValue;  // unique per row
    auto pool = bench.manager->requireWriter();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& word : words) {
        pool->write([&](Connection& db) {
            benchmark::DoNotOptimize(
                fetchRecordByKey<Setting>(db, std::string(WordPersistence::kAverageFlightSettingKey)));
            const WordEvent event = word_event_insert_queries::insertWordEvent(word.event, db);
            KeystrokeReplay replay{std::nullopt, *event.id, word.replay, word.hesitations};
            statistics_batch_queries::insertKeystrokeReplay(replay, db);
            KeystrokeStatistics::WordWrite statistics = word.statistics;
            statistics.storedEvent = &event;
            statistics.wordEventId = event.id;
            KeystrokeStatistics::write(statistics, db);
            spelling_queries::setMatchedLanguage(db, *event.id, LanguageCode::english());
        });
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<FloorWord> floorWords(PersistenceBench& bench, std::size_t count) {
    std::vector<FloorWord> words;
    for (std::size_t i = 0; i < count; ++i) words.push_back(floorWord(bench.payload(i)));
    return words;
}

// One timed round of `count` words through the persistence queue and the word
// write, each with its replay, every statistics table and its spelling
// verdict. One by one: each word waits for the previous one's completion
// (typing at human speed: one word per transaction). Backlog: the words are
// queued at once, as after a stall, and the worker writes what waits in shared
// transactions. Gives the seconds; adds the stored words to `stored`.
double pathRound(PersistenceBench& bench, std::size_t count, bool backlog, std::size_t& index, std::int64_t& stored) {
    std::mutex mutex;
    std::condition_variable completed;
    std::int64_t completions = 0, healthy = 0;
    std::vector<std::shared_ptr<WordPersistencePayload>> payloads;
    for (std::size_t i = 0; i < count; ++i) payloads.push_back(std::make_shared<WordPersistencePayload>(bench.payload(index++)));
    const auto waitFor = [&](std::int64_t target) {
        std::unique_lock lock(mutex);
        completed.wait(lock, [&] { return completions >= target; });
    };
    const auto start = std::chrono::steady_clock::now();
    std::int64_t enqueued = 0;
    for (const auto& payload : payloads) {
        const bool admitted = bench.queue->enqueueWordEventWrite(
            256, [&bench, payload] { return bench.persistence->persistWord(*payload, "prose").signal; },
            [&](CaptureWriteQueue::Signal signal) {
                std::lock_guard lock(mutex);
                if (signal == CaptureWriteQueue::Signal::healthy) ++healthy;
                ++completions;
                completed.notify_all();
            });
        if (!admitted) {
            std::fputs("write refused\n", stderr);
            std::abort();
        }
        ++enqueued;
        if (!backlog) waitFor(enqueued);
    }
    waitFor(enqueued);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stored += healthy;
    return seconds;
}

void setRateCounters(benchmark::State& state, std::int64_t words, double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(words) / seconds : 0;
    state.counters["words_per_s"] = rate;
    state.counters["x_human_limit"] = rate / kHumanWordsPerSecond;
}

// The floor on its own.
void SameStatementFloor(benchmark::State& state) {
    PersistenceBench bench;
    auto words = floorWords(bench, static_cast<std::size_t>(state.range(0)));
    std::int64_t stored = 0;
    double seconds = 0;
    for (auto _ : state) {
        seconds += floorRound(bench, words);
        stored += static_cast<std::int64_t>(words.size());
    }
    setRateCounters(state, stored, seconds);
}
BENCHMARK(SameStatementFloor)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The write path in rounds interleaved with floor rounds on the same database,
// so both see the same machine: `words_per_s` is the path's, `floor_words_per_s`
// the floor's, `x_floor` their ratio. With `trigrams`, both count and classify
// every word's letter trigrams, as the application does.
void WordsThroughPersistence(benchmark::State& state, bool backlog, bool trigrams) {
    struct AggregatorScope {
        explicit AggregatorScope(bool install) {
            if (install)
                KeystrokeStatistics::installTrigramAggregator(
                    {&DiagnosisEngine::recordWordTrigrams, &DiagnosisEngine::classifyPendingTrigrams});
        }
        ~AggregatorScope() { KeystrokeStatistics::installTrigramAggregator({}); }
    } aggregator(trigrams);
    PersistenceBench bench;
    const auto count = static_cast<std::size_t>(state.range(0));
    auto words = floorWords(bench, count);
    std::size_t index = 0;
    std::int64_t stored = 0;
    double pathSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        floorSeconds += floorRound(bench, words);
        pathSeconds += pathRound(bench, count, backlog, index, stored);
    }
    setRateCounters(state, stored, pathSeconds);
    const double floorRate = static_cast<double>(state.iterations() * count) / floorSeconds;
    state.counters["floor_words_per_s"] = floorRate;
    state.counters["x_floor"] = floorRate > 0 && pathSeconds > 0 ? static_cast<double>(stored) / pathSeconds / floorRate
                                                                  : 0;
}
BENCHMARK_CAPTURE(WordsThroughPersistence, one_by_one, false, false)
    ->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WordsThroughPersistence, backlog, true, false)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WordsThroughPersistence, one_by_one_trigrams, false, true)
    ->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WordsThroughPersistence, backlog_trigrams, true, true)
    ->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
