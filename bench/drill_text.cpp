#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "OneYearFixture.hpp"
#include "drills/DrillTextGeneration.hpp"
#include "drills/DrillTextStore.hpp"
#include "language/WordList.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "shared/ResourceDirectory.hpp"

using namespace tarnwick;

namespace {

const DrillType kTypes[] = {DrillType::keyFocus,    DrillType::bigramFlow,    DrillType::trigramFlow,
                            DrillType::wordReplay,  DrillType::slowBurn,      DrillType::rhythmBuilder,
                            DrillType::symbolDrill, DrillType::codeDrill,     DrillType::fingerDrill,
                            DrillType::fingerReach, DrillType::speedLadder,   DrillType::contrast};
const char* const kTargets[] = {"e",   "t\u2192h", "the",   "their, there", "Slow Burn", "Rhythm",
                                ";",   "code",     "e, r",  "f\u2192r",     "e",         "ie/ei"};

// TARNWICK_BENCH_FIXTURE_DAYS=<days> runs on a smaller fixture of the same shape.
int fixtureDays() {
    static const int days = [] {
        const char* text = std::getenv("TARNWICK_BENCH_FIXTURE_DAYS");
        return text ? std::clamp(std::atoi(text), 1, bench::kOneYearFixtureDays) : bench::kOneYearFixtureDays;
    }();
    return days;
}

DrillDiagnosis diagnosisAt(std::int64_t index) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = kTypes[index];
    diagnosis.exerciseFormat = defaultFormat(diagnosis.drillType);
    diagnosis.target = kTargets[index];
    return diagnosis;
}

// A launch on a miss: the instant fallback text of each drill type (the mark
// is a 16 ms frame).
void BM_LaunchTextMiss(benchmark::State& state) {
    ManualMainThreadExecutor mainThread;
    DrillTextStore::Dependencies deps;
    deps.mainThread = &mainThread;
    DrillTextStore store(std::move(deps));
    const auto diagnosis = diagnosisAt(state.range(0));
    WordList::shared().prewarm();
    for (auto _ : state) benchmark::DoNotOptimize(store.launchText(diagnosis, bench::kOneYearFixturePrimarySource));
    state.SetLabel(std::string(rawValueOf(diagnosis.drillType)));
}
BENCHMARK(BM_LaunchTextMiss)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

// The start-up warm-up of the word lists on a new process: arguments 0 the
// whole warm-up, 1 the lists and sets alone, 2 the pattern map after them,
// 3 the bigram coverage after them, 4 the two lists alone (what the
// Training tab's first plan waits for).
// Figures (Release build, load under 1): /0 186 ms, /1 79 ms, /4 60 ms, where
// they were 230, 110 and 93 ms while every word's spaces and letters were told
// by the Unicode tables and the blocked-word test lowercased it twice.
void BM_WordListWarmUp(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "tarnwick-bench-word-list";
    std::filesystem::create_directories(folder);
    Preferences preferences(folder / "preferences.json");
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<WordList>(resourceDirectory(), preferences);
        if (state.range(0) == 2 || state.range(0) == 3) {
            list->bundledWords("en");
            list->commonWords("en");
        }
        state.ResumeTiming();
        switch (state.range(0)) {
        case 0: list->prewarm("en"); break;
        case 1:
            list->bundledWordSet("en");
            list->commonWordSet("en");
            break;
        case 2: benchmark::DoNotOptimize(list->drillCorpusPatternWords("en")); break;
        case 3: benchmark::DoNotOptimize(list->drillCorpusBigramCoverage("en", 3, 7)); break;
        case 4:
            benchmark::DoNotOptimize(list->bundledWords("en"));
            benchmark::DoNotOptimize(list->commonWords("en"));
            break;
        }
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WordListWarmUp)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);

// The fixture as an upgraded database holds it once its drill word summaries
// are filled: a copy beside it (made once, then reused; the fixture itself is
// never written), migrated and filled in one go.
Connection& summarizedFixture() {
    static std::unique_ptr<Connection> db = [] {
        namespace fs = std::filesystem;
        const auto source = bench::ensureOneYearFixture(bench::defaultOneYearFixturePath(fixtureDays()), fixtureDays());
        auto copy = source;
        copy.replace_filename(source.stem().string() + "-drill-summaries.sqlite");
        if (!fs::exists(copy)) {
            auto partial = copy;
            partial += ".partial";
            fs::copy_file(fs::canonical(source), partial, fs::copy_options::overwrite_existing);
            {
                auto connection = bench::openOneYearFixture(partial);
                DatabaseMigrator migrator;
                AppMigrations::registerMigrations(migrator, [] { return std::optional<AppMigrations::WordSet>(); });
                AppMigrations::migrate(*connection, migrator);
                connection->execute("BEGIN");
                while (!drill_word_summaries::fillBatch(*connection, 1'000'000)) {
                }
                connection->execute("COMMIT");
            }
            fs::rename(partial, copy);
        }
        return bench::openOneYearFixture(copy);
    }();
    return *db;
}

// A generated text of each drill type over a year of typing (the store logs
// a generation above 350 ms as slow): the second argument 0 reads the words
// themselves, as before the summaries are filled; 1 reads the summaries.
void BM_GenerateDrillText(benchmark::State& state) {
    Connection& db = summarizedFixture();
    if (state.range(1) != 0) {
        saveSettingValue(db, drill_word_summaries::kReadyKey, "1");
    } else {
        db.run("DELETE FROM settings WHERE key = ?", std::string(drill_word_summaries::kReadyKey));
    }
    DrillTextReadContext reads;
    reads.runner = [&db](const std::function<void(Connection&)>& operation) {
        operation(db);
        return true;
    };
    DrillTextGenerator generator(WordList::shared(), reads);
    const auto diagnosis = diagnosisAt(state.range(0));
    WordList::shared().prewarm();
    for (auto _ : state) {
        benchmark::DoNotOptimize(generator.generateDrillText(diagnosis, bench::kOneYearFixturePrimarySource));
    }
    state.SetLabel(std::string(rawValueOf(diagnosis.drillType)) + (state.range(1) ? " summaries" : " words"));
}
BENCHMARK(BM_GenerateDrillText)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
