#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "models/db/DatabasePool.hpp"
#include "models/migrations/AppMigrations.hpp"

using namespace tarnwick;

namespace {

const std::string kBenchKeyText = "x'" + std::string(64, 'a') + "'";

// A keyed database file in a private folder, removed afterwards.
class BenchDatabase {
public:
    BenchDatabase() {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnwick-bench-migrations-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(dir_);
        DatabaseConfiguration configuration;
        configuration.prepareDatabase = [](Connection& connection) {
            connection.key(kBenchKeyText);
            connection.execute("PRAGMA cipher_page_size = 4096");
        };
        pool_ = std::make_unique<DatabasePool>(dir_ / "bench.sqlite", configuration);
    }
    ~BenchDatabase() {
        pool_->close();
        pool_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    DatabasePool& pool() { return *pool_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<DatabasePool> pool_;
};

DatabaseMigrator benchMigrator() {
    DatabaseMigrator migrator;
    AppMigrations::registerMigrations(migrator, [] {
        return std::optional<AppMigrations::WordSet>(AppMigrations::WordSet{"the", "and", "hello", "world", "typing"});
    });
    return migrator;
}

// A database stopped after "v17_key_stats_v2" holding `count` word events of
// four input sources over 60 days, one in ten typed in drills.
void fillV17Database(DatabasePool& pool, const DatabaseMigrator& migrator, int count) {
    pool.writeWithoutTransaction([&](Connection& db) { AppMigrations::migrate(db, migrator, 17); });
    pool.write([&](Connection& db) {
        static const char* words[] = {"the", "and", "hello", "world", "typing", "xylophone", "Quartz", "naïve"};
        static const char* sources[] = {"com.apple.keylayout.US", "com.apple.keylayout.German", "", "unknown"};
        auto insert = db.prepare(
            "INSERT INTO word_events (timestamp, app_bundle_id, first_attempt, final_word, was_corrected, "
            "error_positions, error_keys, intended_keys, duration_ms, input_source_id, was_misspelled, is_real_word) "
            "VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0, 1)");
        for (int i = 0; i < count; ++i) {
            const char* word = words[i % 8];
            insert.reset();
            insert.bindAll(1709553600000LL - static_cast<long long>(i % 60) * 86400000LL + i,
                           i % 10 == 0 ? "com.tarnwick.drill" : "com.example.editor", word, i % 7 == 0 ? 1 : 0,
                           i % 7 == 0 ? "[1]" : "[]", i % 7 == 0 ? "[\"x\"]" : "[]", "[\"t\",\"h\",\"e\"]",
                           300 + i % 400, sources[i % 4]);
            insert.run();
        }
        db.execute(
            "INSERT INTO daily_stats (date, total_words) "
            "SELECT DISTINCT date(timestamp / 1000, 'unixepoch'), 1 FROM word_events");
        db.execute("INSERT INTO letter_transitions (from_char, to_char, total_count) VALUES ('t', 'h', 50)");
        db.execute(
            "INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, total_presses, correct_presses) VALUES "
            "(17, 'com.apple.keylayout.US', 't', 40000, 38000), (0, 'com.apple.keylayout.US', 'A', 100, 90)");
    });
}

void MigrateNewDatabase(benchmark::State& state) {
    const DatabaseMigrator migrator = benchMigrator();
    for (auto _ : state) {
        state.PauseTiming();
        auto database = std::make_unique<BenchDatabase>();
        state.ResumeTiming();
        AppMigrations::migrate(database->pool(), migrator);
        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(MigrateNewDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

void MigrateV17DatabaseWithWordEvents(benchmark::State& state) {
    const DatabaseMigrator migrator = benchMigrator();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto database = std::make_unique<BenchDatabase>();
        fillV17Database(database->pool(), migrator, count);
        state.ResumeTiming();
        AppMigrations::migrate(database->pool(), migrator);
        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(MigrateV17DatabaseWithWordEvents)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
