#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/Formatters.hpp"

using namespace tarnwick;

namespace {

// The journal writes into a throw-away folder, never the user's own.
struct ThrowAwayHome {
    ThrowAwayHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            path = pattern;
            ::setenv("TARNWICK_HOME", pattern.c_str(), 1);
        }
    }
    ~ThrowAwayHome() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
} const kHome;

}  // namespace

// One event line with one integer field: format, ring append, journal and
// system-log hand-offs. Threads(4) is the rate of four threads logging at once.
static void AppLogInfo(benchmark::State& state) {
    std::int64_t i = 0;
    for (auto _ : state) {
        AppLog::info(AppLog::EventID::databaseManagerDbReadSlowIntentLaneQueueDelayMsExecutionMs,
                     {AppLog::Field::integer(AppLog::FieldKey::queueDelayMilliseconds, ++i),
                      AppLog::Field::integer(AppLog::FieldKey::executionMilliseconds, 12)});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AppLogInfo)->Threads(1)->Threads(4)->UseRealTime();

static void AppLogFormatMessage(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppLog::formatMessage(
            AppLog::EventID::databaseManagerDbReadSlowIntentLaneQueueDelayMsExecutionMs,
            {AppLog::Field::integer(AppLog::FieldKey::queueDelayMilliseconds, 3),
             AppLog::Field::integer(AppLog::FieldKey::executionMilliseconds, 12)}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AppLogFormatMessage);

static void TelemetryIncrement(benchmark::State& state) {
    for (auto _ : state) PerformanceTelemetry::increment("capture.keystroke_published");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TelemetryIncrement)->Threads(1)->Threads(4)->UseRealTime();

// With the two tags of a scheduled read: the key is built on every call.
static void TelemetryIncrementTagged(benchmark::State& state) {
    for (auto _ : state) {
        PerformanceTelemetry::increment("db_read.slo_exceeded", 1, {{"intent", "foreground"}, {"lane", "foreground"}});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TelemetryIncrementTagged)->Threads(1)->Threads(4)->UseRealTime();

static void TelemetryRecordSampleTagged(benchmark::State& state) {
    double value = 0;
    for (auto _ : state) {
        PerformanceTelemetry::recordSample("db_read.total_ms", value += 0.5,
                                           {{"intent", "background"}, {"lane", "utility"}});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TelemetryRecordSampleTagged)->Threads(1)->Threads(4)->UseRealTime();

// The day key of every stored word event, in the local time zone.
static void FormatDayKeyLocal(benchmark::State& state) {
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(formatDayKey(now));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FormatDayKeyLocal);
