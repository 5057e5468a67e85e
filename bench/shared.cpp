#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/AppPaths.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/Preferences.hpp"
#include "shared/SerialQueue.hpp"
#include "shared/TaskPool.hpp"

using namespace tarnwick;

// One sync call: hand-off to the queue thread and back.
static void SerialQueueRoundTrip(benchmark::State& state) {
    SerialQueue queue("Tarnwick.Bench");
    int value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(value = queue.sync([value] { return value + 1; }));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SerialQueueRoundTrip)->UseRealTime();

// Async items through one queue, drained per batch.
static void SerialQueueAsyncThroughput(benchmark::State& state) {
    SerialQueue queue("Tarnwick.Bench");
    const int batch = static_cast<int>(state.range(0));
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) queue.async([&sum, i] { sum += i; });
        queue.sync([] {});
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(SerialQueueAsyncThroughput)->Arg(1024)->UseRealTime();

// Tasks submitted and awaited per second at each priority.
static void TaskPoolDispatch(benchmark::State& state) {
    TaskPool pool;
    const int batch = static_cast<int>(state.range(0));
    std::vector<TaskHandle<int>> handles;
    handles.reserve(batch);
    for (auto _ : state) {
        handles.clear();
        for (int i = 0; i < batch; ++i) handles.push_back(pool.submit(TaskPriority::utility, [i] { return i; }));
        for (auto& h : handles) benchmark::DoNotOptimize(h.get());
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(TaskPoolDispatch)->Arg(1024)->UseRealTime();

// A set followed by a durable save (temp file, fsync, rename, folder fsync).
static void PreferencesSaveLatency(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("tarnwick-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        Preferences prefs(dir / "preferences.json");
        for (int i = 0; i < static_cast<int>(state.range(0)); ++i) prefs.set("key" + std::to_string(i), i);
        prefs.synchronize();
        std::int64_t n = 0;
        for (auto _ : state) {
            prefs.set("captureEnabled", ++n % 2 == 0);
            prefs.synchronize();
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(PreferencesSaveLatency)->Arg(20)->Arg(500)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The start-up pass that makes the program's folders private, over a data,
// config and state folder holding range(0) files each, half of them still open
// to others (the first start after an update); later starts find nothing to change.
static void TightenPermissionsAtStart(benchmark::State& state) {
    namespace fs = std::filesystem;
    const auto root = fs::temp_directory_path() / ("tarnwick-bench-perms-" + std::to_string(::getpid()));
    const auto paths = AppPaths::under(root);
    std::vector<fs::path> files;
    for (const auto& dir : {paths.ensureDataDir(), paths.ensureConfigDir(), paths.ensureStateDir()}) {
        for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
            files.push_back(dir / ("file" + std::to_string(i)));
            writeFileAtomically(files.back(), "x");
        }
    }
    const auto open = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < files.size(); i += 2) fs::permissions(files[i], open);
        state.ResumeTiming();
        benchmark::DoNotOptimize(paths.tightenPermissions());
    }
    fs::remove_all(root);
}
BENCHMARK(TightenPermissionsAtStart)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);


// Loading a hostile settings file: 0 = 256 KiB of nested arrays (at the size
// limit), 1 = a flat 64 MiB object (far past it). Each is refused and set aside.
static void PreferencesLoadHostileFile(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("tarnwick-bench-hostile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "preferences.json";
    std::string bytes;
    if (state.range(0) == 0) {
        const std::size_t half = Preferences::kMaxFileBytes / 2 - 8;
        bytes = "{\"a\": " + std::string(half, '[') + std::string(half, ']') + "}";
    } else {
        bytes = "{\"a\": \"" + std::string(64u << 20, 'x') + "\"}";
    }
    for (auto _ : state) {
        state.PauseTiming();
        writeFileAtomically(file, bytes);
        state.ResumeTiming();
        Preferences prefs(file);
        benchmark::DoNotOptimize(prefs.loadError());
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(PreferencesLoadHostileFile)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMicrosecond);
