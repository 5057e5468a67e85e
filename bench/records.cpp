#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "models/db/Connection.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/KeyStat.hpp"

using namespace tarnwick;

namespace {

constexpr int kRows = 100'000;

// One migrated in-memory database for the whole run.
Connection& database() {
    static std::unique_ptr<Connection> db = [] {
        auto connection = std::make_unique<Connection>(":memory:", Connection::OpenMode::readWriteCreate);
        DatabaseMigrator migrator;
        AppMigrations::registerMigrations(migrator, [] { return std::optional<AppMigrations::WordSet>(); });
        AppMigrations::migrate(*connection, migrator);
        return connection;
    }();
    return *db;
}

const std::vector<KeyStatDaily>& rows() {
    static const std::vector<KeyStatDaily> rows = [] {
        std::vector<KeyStatDaily> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            KeyStatDaily row;
            row.date = "2026-" + std::to_string(1 + i / 3000 % 12) + "-" + std::to_string(10 + i / 100 % 18);
            row.keycode = i % 100;
            row.inputSourceId = (i % 2) ? std::optional<std::string>("com.apple.keylayout.US") : std::nullopt;
            row.totalPresses = 100 + i % 50;
            row.correctPresses = 90 + i % 10;
            row.keyChar = std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i);
            row.sumSquaredFlightMs = 12345.5 + i;
            row.sumFlightMs = 2345.25 + i;
            row.flightCount = i % 300;
            out.push_back(std::move(row));
        }
        return out;
    }();
    return rows;
}

void refill(Connection& db, bool empty) {
    db.execute("DELETE FROM key_stats_daily");
    if (empty) return;
    db.execute("BEGIN");
    RecordInserter<KeyStatDaily> inserter(db);
    for (const auto& row : rows()) inserter.insert(row);
    db.execute("COMMIT");
}

void BM_InsertThroughMapping(benchmark::State& state) {
    Connection& db = database();
    for (auto _ : state) {
        state.PauseTiming();
        refill(db, true);
        state.ResumeTiming();
        db.execute("BEGIN");
        RecordInserter<KeyStatDaily> inserter(db);
        for (const auto& row : rows()) inserter.insert(row);
        db.execute("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertHandWritten(benchmark::State& state) {
    Connection& db = database();
    for (auto _ : state) {
        state.PauseTiming();
        refill(db, true);
        state.ResumeTiming();
        db.execute("BEGIN");
        auto insert = db.prepare(
            "INSERT INTO key_stats_daily (date, keycode, input_source_id, total_presses, correct_presses, key_char, "
            "sum_squared_flight_ms, sum_flight_ms, flight_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto& row : rows()) {
            insert.reset();
            insert.bindAll(row.date, row.keycode, row.inputSourceId, row.totalPresses, row.correctPresses,
                           row.keyChar, row.sumSquaredFlightMs, row.sumFlightMs, row.flightCount);
            insert.run();
        }
        db.execute("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FetchThroughMapping(benchmark::State& state) {
    Connection& db = database();
    refill(db, false);
    for (auto _ : state) {
        auto records = fetchAllRecords<KeyStatDaily>(db);
        benchmark::DoNotOptimize(records.data());
        if (records.size() != kRows) state.SkipWithError("row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FetchHandWritten(benchmark::State& state) {
    Connection& db = database();
    refill(db, false);
    for (auto _ : state) {
        auto select = db.prepare(
            "SELECT date, keycode, input_source_id, total_presses, correct_presses, key_char, sum_squared_flight_ms, "
            "sum_flight_ms, flight_count FROM key_stats_daily");
        std::vector<KeyStatDaily> records;
        while (select.step()) {
            KeyStatDaily row;
            row.date = select.column<std::string>(0);
            row.keycode = select.column<std::int64_t>(1);
            row.inputSourceId = select.column<std::optional<std::string>>(2);
            row.totalPresses = select.column<std::int64_t>(3);
            row.correctPresses = select.column<std::int64_t>(4);
            row.keyChar = select.column<std::optional<std::string>>(5);
            row.sumSquaredFlightMs = select.column<std::optional<double>>(6);
            row.sumFlightMs = select.column<std::optional<double>>(7);
            row.flightCount = select.column<std::optional<std::int64_t>>(8);
            records.push_back(std::move(row));
        }
        benchmark::DoNotOptimize(records.data());
        if (records.size() != kRows) state.SkipWithError("row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_InsertThroughMapping)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InsertHandWritten)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FetchThroughMapping)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FetchHandWritten)->Unit(benchmark::kMillisecond)->MinTime(2.0);
