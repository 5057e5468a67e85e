#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "models/migrations/AppMigrations.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "shared/Formatters.hpp"

using namespace tarnwick;

namespace {

constexpr std::int64_t kBenchDayMs = 86'400'000;
constexpr int kDays = 730;           // two years of typing
constexpr int kBurstsPerDay = 120;   // about 110,000 bursts
constexpr int kWordsPerBurst = 12;   // about 1,050,000 word events
constexpr std::int64_t kFirstDayMs = 1'672'531'200'000;  // 2023-01-01 00:00 UTC

// An in-memory database with the application's schema and two years of
// bursts, each with the passive words typed inside it.
class PeakBenchDatabase {
public:
    PeakBenchDatabase() : db(std::make_unique<Connection>(":memory:", Connection::OpenMode::readWriteCreate)) {
        DatabaseMigrator migrator;
        AppMigrations::registerMigrations(migrator, [] { return std::optional<AppMigrations::WordSet>(AppMigrations::WordSet{"the"}); });
        AppMigrations::migrate(*db, migrator);
        std::mt19937 random(7);
        std::normal_distribution<double> speed(62.0, 14.0);
        std::uniform_int_distribution<int> chars(10, 220);
        db->execute("BEGIN");
        auto burst = db->prepare(
            "INSERT INTO typing_bursts (date, wpm, start_ts, end_ts, char_count, input_source_id) VALUES (?, ?, ?, ?, ?, ?)");
        auto word = db->prepare(
            "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
            "was_corrected, event_source, classification_source, attempt_id) "
            "VALUES (?, 'com.example.editor', ?, 'word', 'word', 0, 'passive', 'legacy_detect', ?)");
        std::int64_t attempt = 0;
        for (int day = 0; day < kDays; ++day) {
            const std::int64_t dayStart = kFirstDayMs + day * kBenchDayMs;
            const std::string dayKey = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(dayStart)));
            for (int i = 0; i < kBurstsPerDay; ++i) {
                const std::int64_t start = dayStart + 8 * 3'600'000 + i * 300'000;
                const std::int64_t end = start + 20'000 + (i % 7) * 5'000;
                const char* source = i % 5 == 0 ? "de" : "us";
                burst.reset();
                burst.bindAll(dayKey, std::max(0.0, speed(random)), start, end, chars(random), source);
                burst.run();
                for (int w = 0; w < kWordsPerBurst; ++w) {
                    word.reset();
                    word.bindAll(start + w * 1'500, source, "a" + std::to_string(++attempt));
                    word.run();
                }
            }
        }
        db->execute("COMMIT");
        lastDayKey = formatDayKey(std::chrono::system_clock::time_point(
            std::chrono::milliseconds(kFirstDayMs + (kDays - 1) * kBenchDayMs)));
        monthStartKey = formatDayKey(std::chrono::system_clock::time_point(
            std::chrono::milliseconds(kFirstDayMs + (kDays - 30) * kBenchDayMs)));
        nowMs = kFirstDayMs + kDays * kBenchDayMs;
    }

    std::unique_ptr<Connection> db;
    std::string lastDayKey, monthStartKey;
    std::int64_t nowMs = 0;
};

PeakBenchDatabase& benchDatabase() {
    static PeakBenchDatabase database;
    return database;
}

void BM_PeakWpmAllTime(benchmark::State& state) {
    auto& data = benchDatabase();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            peak_wpm_queries::fetchPeakWPMWithSampleCount(*data.db, std::string("us"), std::nullopt, std::nullopt));
    }
}
BENCHMARK(BM_PeakWpmAllTime)->Unit(benchmark::kMillisecond);

void BM_PeakWpmLastMonth(benchmark::State& state) {
    auto& data = benchDatabase();
    for (auto _ : state) {
        benchmark::DoNotOptimize(peak_wpm_queries::fetchPeakWPMWithSampleCount(*data.db, std::string("us"),
                                                                               data.monthStartKey, data.lastDayKey));
    }
}
BENCHMARK(BM_PeakWpmLastMonth)->Unit(benchmark::kMillisecond);

void BM_DailyPeakWpmAllDays(benchmark::State& state) {
    auto& data = benchDatabase();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            peak_wpm_queries::fetchDailyPeakWPM(*data.db, std::string("us"), std::nullopt, std::nullopt, 5));
    }
}
BENCHMARK(BM_DailyPeakWpmAllDays)->Unit(benchmark::kMillisecond);

void BM_HourlyPeakWpm30Days(benchmark::State& state) {
    auto& data = benchDatabase();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            peak_wpm_queries::fetchHourlyPeakWPM(*data.db, std::string("us"), 30, 5, data.nowMs, 0));
    }
}
BENCHMARK(BM_HourlyPeakWpm30Days)->Unit(benchmark::kMillisecond);

void BM_BurstPeakSummaryToday(benchmark::State& state) {
    auto& data = benchDatabase();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            peak_wpm_queries::fetchBurstPeakSummary(*data.db, data.lastDayKey, data.lastDayKey, std::string("us")));
    }
}
BENCHMARK(BM_BurstPeakSummaryToday)->Unit(benchmark::kMillisecond);

void BM_BurstPeakSummaryMonth(benchmark::State& state) {
    auto& data = benchDatabase();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            peak_wpm_queries::fetchBurstPeakSummary(*data.db, data.monthStartKey, data.lastDayKey, std::string("us")));
    }
}
BENCHMARK(BM_BurstPeakSummaryMonth)->Unit(benchmark::kMillisecond);

}  // namespace
