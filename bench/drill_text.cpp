#include <benchmark/benchmark.h>

#include "OneYearFixture.hpp"
#include "dashboard/DrillTextGeneration.hpp"
#include "dashboard/DrillTextStore.hpp"
#include "dashboard/WordList.hpp"
#include "shared/ManualMainThreadExecutor.hpp"

using namespace tarnwick;

namespace {

const DrillType kTypes[] = {DrillType::keyFocus,    DrillType::bigramFlow,    DrillType::trigramFlow,
                            DrillType::wordReplay,  DrillType::slowBurn,      DrillType::rhythmBuilder,
                            DrillType::symbolDrill, DrillType::codeDrill,     DrillType::fingerDrill,
                            DrillType::fingerReach, DrillType::speedLadder,   DrillType::contrast};
const char* const kTargets[] = {"e",   "t\u2192h", "the",   "their, there", "Slow Burn", "Rhythm",
                                ";",   "code",     "e, r",  "f\u2192r",     "e",         "ie/ei"};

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

// A generated text of each drill type over a year of typing (the store logs
// a generation above 350 ms as slow).
void BM_GenerateDrillText(benchmark::State& state) {
    static std::unique_ptr<Connection> db =
        bench::openOneYearFixture(bench::ensureOneYearFixture(bench::defaultOneYearFixturePath()));
    DrillTextReadContext reads;
    reads.runner = [](const std::function<void(Connection&)>& operation) {
        operation(*db);
        return true;
    };
    DrillTextGenerator generator(WordList::shared(), reads);
    const auto diagnosis = diagnosisAt(state.range(0));
    WordList::shared().prewarm();
    for (auto _ : state) {
        benchmark::DoNotOptimize(generator.generateDrillText(diagnosis, bench::kOneYearFixturePrimarySource));
    }
    state.SetLabel(std::string(rawValueOf(diagnosis.drillType)));
}
BENCHMARK(BM_GenerateDrillText)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

}  // namespace
