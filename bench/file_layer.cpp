// The database's file layer with its fault switch disarmed, as every program
// runs it, against the system's VFS alone: a capture-sized write transaction
// (one row, committed in WAL mode on an encrypted database) per iteration.
// Compare the two rates; the fault layer must not slow the word writes.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "models/db/SqliteLibrary.hpp"

namespace {

namespace fs = std::filesystem;

void run(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

void WordSizedCommits(benchmark::State& state) {
    tarnwick::configureSqliteLibrary();
    const char* vfs = state.range(0) ? "tarnwick-faults" : "unix";
    const fs::path dir = fs::temp_directory_path() / ("tarnwick-bench-file-layer-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "bench.sqlite";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) != SQLITE_OK)
        throw std::runtime_error("open");
    run(db, "PRAGMA key = 'bench-key'");
    run(db, "PRAGMA journal_mode = WAL");
    run(db, "PRAGMA synchronous = NORMAL");
    run(db, "CREATE TABLE words (id INTEGER PRIMARY KEY, word TEXT, replay TEXT)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO words (word, replay) VALUES ('example', ?)", -1, &insert, nullptr);
    const std::string replay(400, 'k');
    for (auto _ : state) {
        run(db, "BEGIN IMMEDIATE");
        sqlite3_bind_text(insert, 1, replay.data(), static_cast<int>(replay.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        run(db, "COMMIT");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(vfs);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    fs::remove_all(dir);
}
BENCHMARK(WordSizedCommits)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
