#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// An open manager on a private folder with a few thousand word events.
class BenchDatabase {
public:
    BenchDatabase() {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        preferences_ = std::make_unique<Preferences>(dir_ / "preferences.json");
        DatabaseManager::Dependencies deps;
        deps.secretStore = std::make_shared<InMemorySecretStore>();
        deps.databasePath = dir_ / "tarnwick.sqlite";
        deps.preferences = preferences_.get();
        deps.mainThread = &mainThread_;
        deps.registerMigrations = [](DatabaseMigrator& migrator) {
            migrator.registerMigration("v1_words", [](Connection& db) {
                db.execute(
                    "CREATE TABLE word_events (id INTEGER PRIMARY KEY, word TEXT NOT NULL, typed_at_ms INTEGER);"
                    "CREATE INDEX word_events_typed_at ON word_events (typed_at_ms);"
                    "CREATE TABLE daily_stats (day TEXT PRIMARY KEY, words INTEGER NOT NULL DEFAULT 0);");
            });
            DatabaseInstallIdentity::registerMigration(migrator);
        };
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
        manager->requireWriter()->write([](Connection& db) {
            auto insert = db.prepare("INSERT INTO word_events (word, typed_at_ms) VALUES (?, ?)");
            for (int i = 0; i < 5000; ++i) {
                insert.bindAll("word" + std::to_string(i % 400), i);
                insert.run();
                insert.reset();
            }
        });
    }
    ~BenchDatabase() {
        manager->shutdown();
        manager.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void insertWord(std::int64_t typedAt) {
        manager->requireWriter()->write(
            [&](Connection& db) { db.run("INSERT INTO word_events (word, typed_at_ms) VALUES ('x', ?)", typedAt); });
    }

    std::shared_ptr<DatabaseManager> manager;

private:
    fs::path dir_;
    std::unique_ptr<Preferences> preferences_;
    ManualMainThreadExecutor mainThread_;
};

// Scheduled reads per second from five callers while the writer commits
// without pause. Arg 0: foreground (concurrent lane), 1: background (serial lane).
void ScheduledReadsWhileWriting(benchmark::State& state) {
    BenchDatabase database;
    const auto intent = state.range(0) == 0 ? DatabaseQueryIntent::foreground : DatabaseQueryIntent::background;
    std::atomic<bool> writing{true};
    std::atomic<std::int64_t> commits{0};
    std::thread writer([&] {
        std::int64_t typedAt = 1'000'000;
        while (writing) {
            database.insertWord(++typedAt);
            ++commits;
        }
    });
    constexpr int kCallers = 5;
    constexpr int kReadsPerCaller = 200;
    for (auto _ : state) {
        std::vector<std::thread> callers;
        for (int c = 0; c < kCallers; ++c) {
            callers.emplace_back([&, c] {
                for (int i = 0; i < kReadsPerCaller; ++i) {
                    const auto count = database.manager->scheduledRead(
                        "database.scheduled_reads_while_writing",
                        [i, c](Connection& db) {
                            return *db.fetchOne<std::int64_t>(
                                "SELECT COUNT(*) FROM word_events WHERE typed_at_ms BETWEEN ? AND ?", i * 10 + c,
                                i * 10 + c + 500);
                        },
                        intent);
                    benchmark::DoNotOptimize(count);
                }
            });
        }
        for (auto& caller : callers) caller.join();
    }
    writing = false;
    writer.join();
    state.SetItemsProcessed(state.iterations() * kCallers * kReadsPerCaller);
    state.counters["commits_per_s"] = benchmark::Counter(static_cast<double>(commits), benchmark::Counter::kIsRate);
}
BENCHMARK(ScheduledReadsWhileWriting)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Time from the return of a commit to the delivery of the new value to an
// observer (no throttle).
void ObservationLatency(benchmark::State& state) {
    BenchDatabase database;
    std::mutex mutex;
    std::condition_variable delivered;
    std::int64_t latest = -1;
    auto spec = ObservationSpec<std::int64_t>::make("bench.words", 0.0, [](Connection& db) {
        return *db.fetchOne<std::int64_t>("SELECT COALESCE(MAX(typed_at_ms), 0) FROM word_events");
    });
    auto handle = database.manager->startObservation<std::int64_t>(spec, [&](std::int64_t value) {
        {
            std::lock_guard lock(mutex);
            latest = value;
        }
        delivered.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        delivered.wait(lock, [&] { return latest >= 0; });
    }
    std::int64_t typedAt = 10'000'000;
    for (auto _ : state) {
        ++typedAt;
        database.insertWord(typedAt);
        const auto committed = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex);
        delivered.wait(lock, [&] { return latest >= typedAt; });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - committed).count());
    }
    handle.cancel();
    handle.wait();
}
BENCHMARK(ObservationLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
