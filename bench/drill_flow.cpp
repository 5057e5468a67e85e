#include <benchmark/benchmark.h>

#include "app/DrillFlow.hpp"
#include "app/RefreshEngine.hpp"
#include "app/RefreshPolicies.hpp"
#include "drills/DrillEngine.hpp"
#include "drills/DrillTargetMetadata.hpp"
#include "drills/SpeedLadderEngine.hpp"
#include "shared/ManualMainThreadExecutor.hpp"

using namespace tarnwick;

namespace {

// A standalone launch from a click to the drill route (the launch's 16 ms
// frame is the mark), with the instant text looked up.
void BM_StartDrillToRoute(benchmark::State& state) {
    ManualMainThreadExecutor mainThread;
    MainThreadExecutor::install(&mainThread);
    MainWindowNavigationState navigation;
    InstantDrillTextSource texts;
    DrillFlow::Services services;
    services.currentInputSourceId = [] { return std::string("com.apple.keylayout.US"); };
    services.texts = &texts;
    DrillFlow flow(navigation, std::move(services), &mainThread);
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::wordReplay;
    diagnosis.target = "their, there, they're, then, than";
    for (auto _ : state) {
        flow.startDrill(diagnosis);
        texts.invalidateText(diagnosis, "com.apple.keylayout.US");
        benchmark::DoNotOptimize(navigation.trainingPhaseGeneration());
    }
    mainThread.drain();
    MainThreadExecutor::install(nullptr);
}
BENCHMARK(BM_StartDrillToRoute)->Unit(benchmark::kMicrosecond);

// The stored description of a long mode drill, capped to the payload limit
// (300 words of 60 letters: about 100 re-encodings).
void BM_ModeDrillTargetPayload(benchmark::State& state) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::slowBurn;
    diagnosis.target = "Slow Burn";
    DrillResult result;
    DrillWordResult word;
    word.word = std::string(60, 'w');
    std::vector<DrillWordResult> words(300, word);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeDrillTargetMetadata(diagnosis, result, words));
    }
}
BENCHMARK(BM_ModeDrillTargetPayload)->Unit(benchmark::kMillisecond);

// A burst of overview requests folding into a busy queue.
void BM_OverviewRefreshBurst(benchmark::State& state) {
    ManualMainThreadExecutor mainThread;
    std::vector<std::function<void()>> open;
    RefreshEngine<OverviewRefreshIntent> engine(
        overviewRefreshConfiguration({}),
        [&open](const auto&, std::stop_token, std::function<void()> done) { open.push_back(std::move(done)); },
        {}, &mainThread);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            OverviewRefreshIntent intent;
            intent.reason = i % 3 == 0 ? OverviewRefreshReason::dbChange : OverviewRefreshReason::manual;
            intent.ranges = std::set{allOverviewTimeRanges[static_cast<std::size_t>(i) % 4]};
            benchmark::DoNotOptimize(engine.enqueue(engine.makeWorkItem(intent, i)));
        }
        engine.stop();
        mainThread.drain();
        for (auto& done : std::exchange(open, {})) done();
        mainThread.drain();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_OverviewRefreshBurst)->Unit(benchmark::kMicrosecond);

// One scored key of the drill typing engine, full-text mode, with every
// fourth key wrong and a word banked at each space (a human types about
// 25 keys a second; a frame is 16 ms).
void BM_DrillEngineKey(benchmark::State& state) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::wordReplay;
    diagnosis.target = "there";
    std::string text;
    for (int i = 0; i < 200; ++i) text += "there their ";
    double clock = 0;
    const auto fresh = [&] {
        auto engine = std::make_unique<DrillEngine>(diagnosis, true, [&clock] { return clock; });
        engine->loadFullText(text);
        engine->start();
        return engine;
    };
    auto engine = fresh();
    std::int64_t keys = 0;
    for (auto _ : state) {
        const auto at = static_cast<std::size_t>(engine->currentIndex());
        if (at >= text.size()) {
            state.PauseTiming();
            engine = fresh();
            state.ResumeTiming();
            continue;
        }
        clock += 0.04;
        const bool miss = ++keys % 4 == 0;
        engine->handleDrillKeyEvent({0, miss ? std::string("q") : std::string(1, text[at])});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrillEngineKey)->Unit(benchmark::kNanosecond);

// A finished 600-word drill turned into its result.
void BM_DrillEngineFinish(benchmark::State& state) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::wordReplay;
    diagnosis.target = "there";
    std::string text;
    for (int i = 0; i < 300; ++i) text += "there their ";
    text.pop_back();
    for (auto _ : state) {
        state.PauseTiming();
        double clock = 0;
        DrillEngine engine(diagnosis, true, [&clock] { return clock; });
        engine.loadFullText(text);
        engine.start();
        for (const char c : text) {
            clock += 0.04;
            engine.handleDrillKeyEvent({0, std::string(1, c)});
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine.finish(DrillCompletionReason::textExhausted, text));
    }
}
BENCHMARK(BM_DrillEngineFinish)->Unit(benchmark::kMicrosecond);

// One speed-ladder frame: the scroll advanced and the visible words listed.
void BM_SpeedLadderFrame(benchmark::State& state) {
    double clock = 0;
    SpeedLadderEngine engine("e", {"there", "the", "every"}, 60, [&clock] { return clock; });
    engine.start();
    for (auto _ : state) {
        clock += 0.001;
        engine.tick(clock);
        benchmark::DoNotOptimize(engine.visibleWords());
    }
}
BENCHMARK(BM_SpeedLadderFrame)->Unit(benchmark::kNanosecond);

}  // namespace
