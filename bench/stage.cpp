#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>

#include "classification/ClassificationRepairSweep.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "stages/StageClassificationPipeline.hpp"

using namespace tarnwick;

namespace {

// A generated year of typing: eight sessions a day with their bursts and
// words, per-pair flight sums (all time and daily), and 2,000 corrected
// words left unclassified for the sweep.
constexpr std::int64_t kDayMs = 86'400'000;
constexpr int kDays = 365;
constexpr int kSessionsPerDay = 8;
constexpr int kBurstsPerSession = 20;
constexpr int kWordsPerSession = 120;
constexpr int kUnclassified = 2000;
constexpr std::int64_t kYearEnd = 1'767'225'600'000;  // 2026-01-01

struct BenchDatabase {
    std::filesystem::path dir;
    std::unique_ptr<Preferences> preferences;
    ManualMainThreadExecutor mainThread;
    std::shared_ptr<DatabaseManager> manager;

    BenchDatabase() {
        dir = std::filesystem::temp_directory_path() / ("tarnwick-bench-stage-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        setenv("TARNWICK_HOME", (dir / "home").c_str(), 1);  // logs stay out of the real home
        std::filesystem::create_directories(dir / "data");
        preferences = std::make_unique<Preferences>(dir / "preferences.json");
        DatabaseManager::Dependencies deps;
        deps.secretStore = std::make_shared<InMemorySecretStore>();
        deps.databasePath = dir / "data" / "tarnwick.sqlite";
        deps.preferences = preferences.get();
        deps.mainThread = &mainThread;
        AppMigrations::install(deps, [] { return std::optional<AppMigrations::WordSet>(); });
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
        manager->requireWriter()->write([](Connection& db) { generate(db); });
    }
    ~BenchDatabase() {
        manager->shutdown();
        std::filesystem::remove_all(dir);
    }

    static void generate(Connection& db) {
        std::mt19937 random(7);
        std::normal_distribution<double> speed(62, 8);
        auto session = db.prepare(
            "INSERT INTO focus_sessions (start_time, end_time, total_words, accuracy_pct, consistency_score, "
            "inter_word_pause_ratio) VALUES (?, ?, ?, ?, ?, ?)");
        auto burst = db.prepare(
            "INSERT INTO typing_bursts (date, start_ts, end_ts, char_count, wpm, input_source_id) "
            "VALUES ('2025-01-01', ?, ?, ?, ?, 'us')");
        auto word = db.prepare(
            "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
            "was_corrected, duration_ms, classification_source, event_source, attempt_id) "
            "VALUES (?, 'com.example.editor', 'us', ?, ?, ?, ?, 'legacy_detect', 'passive', ?)");
        const std::int64_t start = kYearEnd - kDays * kDayMs;
        std::int64_t attempt = 0;
        for (int day = 0; day < kDays; ++day) {
            for (int s = 0; s < kSessionsPerDay; ++s) {
                const std::int64_t begin = start + day * kDayMs + (8 + s) * 3'600'000;
                session.reset();
                session.bindAll(begin, begin + 40 * 60'000, std::int64_t{kWordsPerSession}, 97.5, 0.25, 0.3);
                session.run();
                for (int b = 0; b < kBurstsPerSession; ++b) {
                    burst.reset();
                    burst.bindAll(begin + b * 100'000, begin + b * 100'000 + 30'000, std::int64_t{60}, speed(random));
                    burst.run();
                }
                for (int w = 0; w < kWordsPerSession; ++w) {
                    const bool corrected = w % 10 == 0;
                    const bool unclassified = corrected && attempt < kUnclassified * 10 && attempt % 10 == 0;
                    word.reset();
                    word.bindAll(begin + w * 2'000, corrected ? "teh" : "the", "the", corrected,
                                 std::int64_t{400 + w % 7 * 30}, "a" + std::to_string(attempt++));
                    word.run();
                    if (corrected && !unclassified) {
                        db.run("UPDATE word_events SET classified_at_ms = 1 WHERE id = last_insert_rowid()");
                    }
                }
            }
        }
        auto pair = db.prepare(
            "INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, sum_flight_ms, "
            "sum_squared_flight_ms, flight_count) VALUES (?, ?, 'us', ?, ?, ?, ?)");
        for (char a = 'a'; a <= 'z'; ++a) {
            for (char b = 'a'; b <= 'z'; ++b) {
                const double mean = 90 + (a * 7 + b * 13) % 120;
                const std::int64_t n = 50 + (a + b) % 400;
                pair.reset();
                pair.bindAll(std::string(1, a), std::string(1, b), n, mean * n, (mean * mean + 900) * n, n);
                pair.run();
            }
        }
    }
};

BenchDatabase& benchDatabase() {
    static BenchDatabase database;
    return database;
}

void BM_StageSignalsAndClassification(benchmark::State& state) {
    auto& database = benchDatabase();
    for (auto _ : state) {
        auto computed = database.manager->requireReader()->read([](Connection& db) {
            auto signals = computeStageSignals(db, RegimeSignalThresholds::current(), kYearEnd);
            return classifyStage(*signals, RegimeSignalThresholds::current(), 4);
        });
        benchmark::DoNotOptimize(computed);
    }
}
BENCHMARK(BM_StageSignalsAndClassification)->Unit(benchmark::kMillisecond);

// One batch of the stage migration job: 100 sessions replayed as of their end.
void BM_StageReplayBatchOf100(benchmark::State& state) {
    auto& database = benchDatabase();
    for (auto _ : state) {
        database.manager->requireWriter()->write([](Connection& db) {
            for (int i = 0; i < 100; ++i) {
                const std::int64_t asOf = kYearEnd - (i + 1) * 3 * 3'600'000;
                if (auto signals = computeStageSignals(db, RegimeSignalThresholds::current(), asOf)) {
                    persistClassification(db, classifyStage(*signals, RegimeSignalThresholds::current(), 4), *signals,
                                          false);
                }
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_StageReplayBatchOf100)->Unit(benchmark::kMillisecond);

// One start-up sweep: 500 candidates, each its own write transaction.
void BM_RepairSweepOf500(benchmark::State& state) {
    auto& database = benchDatabase();
    ClassificationRepairSweep::Dependencies deps;
    deps.dbManager = database.manager;
    deps.statistics.applyDaily = [](const std::string&, const std::string&, const auto&, Connection&) {};
    deps.statistics.applyKeyStats = [](std::int64_t, Connection&) {};
    deps.appVersionProvider = [] { return std::string("bench"); };
    deps.preferences = database.preferences.get();
    ClassificationRepairSweep sweep(std::move(deps));
    for (auto _ : state) {
        state.PauseTiming();
        database.manager->requireWriter()->write([](Connection& db) {
            db.execute("UPDATE word_events SET classified_at_ms = NULL, error_types = NULL "
                       "WHERE classification_source = 'pipeline_v1'");
        });
        state.ResumeTiming();
        benchmark::DoNotOptimize(sweep.sweepUnclassified());
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_RepairSweepOf500)->Unit(benchmark::kMillisecond);

}  // namespace
