// Key events per second through the word state machine alone and through the
// capture processor (its processing queue, bursts, idle-timer re-arm, the
// state machine and the hand-off of each word), on one core. The processor's
// persistence queue admits each word and reports it unstored at once, so no
// database work is timed. `x_human` is the throughput as a multiple of fast
// human typing (25 keys a second).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "capture/CaptureProcessor.hpp"
#include "capture/CaptureTimer.hpp"
#include "capture/SessionBoundaryTimeSource.hpp"
#include "capture/WordLifecycleFSM.hpp"
#include "models/DatabaseManager.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

using namespace tarnwick;

namespace {

constexpr double kHumanKeysPerSecond = 25.0;

// Prose with a correction every few words: letters, spaces, punctuation and backspaces.
std::vector<KeystrokeEvent> typingSample() {
    const std::string text = "the quick brwn\b\b\bown fox jumps over teh\b\bhe lazy dog, then rests. ";
    std::vector<KeystrokeEvent> events;
    std::uint64_t at = 1'000'000'000;
    for (int round = 0; round < 20; ++round) {
        for (const std::string& c : text::characters(text)) {
            KeystrokeEvent down;
            down.timestamp = at += 90'000'000;  // 90 ms apart: a fast typist
            down.inputSourceID = "com.apple.keylayout.US";
            down.appBundleId = "org.example.editor";
            if (c == "\b") {
                down.keycode = VirtualKeyCode::backspace;
                down.character = "\x7f";
            } else {
                down.keycode = c == " " ? VirtualKeyCode::space : VirtualKeyCode::a;
                down.character = c;
            }
            KeystrokeEvent up = down;
            up.isKeyDown = false;
            up.timestamp += 40'000'000;
            events.push_back(down);
            events.push_back(up);
        }
    }
    return events;
}

void setHumanCounters(benchmark::State& state, std::size_t eventsPerIteration) {
    const double events = static_cast<double>(state.iterations() * eventsPerIteration);
    state.counters["keys_per_s"] = benchmark::Counter(events, benchmark::Counter::kIsRate);
    state.counters["x_human"] = benchmark::Counter(events / kHumanKeysPerSecond, benchmark::Counter::kIsRate);
}

void StateMachine(benchmark::State& state) {
    const auto events = typingSample();
    WordLifecycleFSM fsm;
    std::size_t words = 0;
    auto subscription = fsm.wordResultPublisher().connect([&](const WordResult&) { ++words; });
    for (auto _ : state) {
        for (const auto& event : events) fsm.process(event);
    }
    benchmark::DoNotOptimize(words);
    setHumanCounters(state, events.size());
}
BENCHMARK(StateMachine);

// Admits every write and runs it at once; a word write stores nothing.
class ImmediateWriteQueue final : public CaptureWriteQueue {
public:
    bool enqueueWordEventWrite(std::int64_t, Operation operation, Completion completion) override {
        completion(operation());
        return true;
    }
    bool enqueueBurstWrite(std::int64_t, Operation) override { return true; }
    void shutdown() override {}
    std::int64_t pendingWriteCount() const override { return 0; }
    bool drain(std::chrono::milliseconds, std::chrono::milliseconds) override { return true; }
    Counters counters() const override { return {}; }
};

// Idle timers on the capture timer's thread, as in the program.
class TimerTimeSource final : public SessionBoundaryTimeSource {
public:
    std::int64_t nowEpochMs() override { return currentTimeMs(); }
    std::unique_ptr<SessionBoundaryTimerToken> schedule(double seconds, std::function<void()> callback) override {
        struct Token final : SessionBoundaryTimerToken {
            CaptureTimer* timer;
            CaptureTimer::Token token;
            void cancel() override { timer->cancel(token); }
        };
        auto token = std::make_unique<Token>();
        token->timer = &timer_;
        token->token = timer_.schedule(seconds, std::move(callback));
        return token;
    }

private:
    CaptureTimer timer_;
};

void Processor(benchmark::State& state) {
    const auto events = typingSample();
    TimerTimeSource timers;
    const auto home = std::filesystem::temp_directory_path() / ("tarnwick-bench-" + std::to_string(getpid()));
    DatabaseManager::Dependencies dbDeps;
    dbDeps.secretStore = std::make_shared<InMemorySecretStore>();
    dbDeps.databasePath = home / "unused.sqlite";  // never opened: no write reaches it

    CaptureProcessor::Dependencies deps;
    deps.db = DatabaseManager::create(dbDeps);
    deps.persistenceQueue = std::make_shared<ImmediateWriteQueue>();
    deps.wordWrite = [](const WordPersistencePayload&, const std::string&) { return WordPersistenceOutcome{}; };
    deps.domainClassifierHook = [](const std::optional<std::string>&, const std::string&) { return std::string("prose"); };
    deps.errorTypeStatistics.applyDaily = [](const std::string&, const std::string&,
                                             const std::vector<ErrorClassifier::ErrorType>&, Connection&) {};
    deps.errorTypeStatistics.applyKeyStats = [](std::int64_t, Connection&) {};
    deps.timers = &timers;
    deps.isClassificationFinalizeDisabled = [] { return true; };
    auto processor = CaptureProcessor::create(std::move(deps));

    for (auto _ : state) {
        for (const auto& event : events) processor->enqueueKeystroke(event);
        processor->syncOnProcessingQueue([] {});
    }
    processor->appendPipelineHandoff([] {}).wait();
    processor.reset();
    std::filesystem::remove_all(home);
    setHumanCounters(state, events.size());
}
BENCHMARK(Processor)->UseRealTime();

}  // namespace
