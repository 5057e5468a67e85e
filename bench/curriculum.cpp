#include <benchmark/benchmark.h>

#include "curriculum/DrillScheduler.hpp"

using namespace tarnwick;

namespace {

// The order of 200 offered drills with credits and a full history of recent sessions.
void BM_ScheduleDrills(benchmark::State& state) {
    const DrillType kinds[] = {DrillType::keyFocus, DrillType::bigramFlow, DrillType::trigramFlow,
                               DrillType::fingerDrill, DrillType::fingerReach};
    drill_scheduler::Inputs inputs;
    inputs.inputSourceId = "xkb:us";
    inputs.nowMs = 1'750'000'000'000;
    inputs.passiveWordCount = 1000;
    for (int i = 0; i < 200; ++i) {
        DrillDiagnosis d;
        d.drillType = kinds[i % 5];
        d.target = std::string(1, static_cast<char>('a' + i % 26)) + std::string(1, static_cast<char>('a' + i / 26));
        d.severity = 0.01 * (i % 97);
        inputs.diagnoses.push_back(d);
        if (i % 4 == 0) {
            inputs.credits.push_back(DrillCredit{"xkb:us:" + std::string(rawValueOf(d.drillType)) + ":" + d.target, 0,
                                                 990, i % 8 == 0 ? CreditType::earned : CreditType::escalated, i % 5});
        }
    }
    for (int i = 0; i < 16; ++i) {
        DrillSession s;
        s.drillType = std::string(rawValueOf(kinds[i % 5]));
        s.targets = inputs.diagnoses[static_cast<std::size_t>(i)].target;
        s.timestamp = inputs.nowMs - i * 600'000;
        inputs.recentSessions.push_back(s);
    }
    for (auto _ : state) benchmark::DoNotOptimize(drill_scheduler::scheduleDrills(inputs));
}
BENCHMARK(BM_ScheduleDrills)->Unit(benchmark::kMicrosecond);

}  // namespace
