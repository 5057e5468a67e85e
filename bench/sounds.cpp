// The keypress sounds: the mixer's work per device period against its
// real-time budget, the per-key path on the GUI thread, a cold start to the
// first audible frame on SDL's dummy driver, and loading a pack.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/fake/RecordingAudioOutput.hpp"
#include "platform/linux/SdlAudioOutput.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "shared/ResourceDirectory.hpp"
#include "sounds/KeypressMixer.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "sounds/SoundPackConfig.hpp"

using namespace tarnwick;

namespace {

constexpr char kPack[] = "tarnwick_soft_tactile";

std::filesystem::path packFolder() { return resourceDirectory() / "SoundPacks" / kPack; }

SoundPackConfig shippedConfig() {
    std::ifstream file(packFolder() / "config.json");
    std::stringstream text;
    text << file.rdbuf();
    return SoundPackConfig::decode(text.str());
}

Preferences& benchPreferences() {
    static Preferences preferences(std::filesystem::temp_directory_path() / "tarnwick-bench-sounds.json");
    return preferences;
}

ManualMainThreadExecutor& benchMainThread() {
    static ManualMainThreadExecutor executor;
    return executor;
}

std::shared_ptr<KeypressSoundEngine> makeEngine(std::shared_ptr<AudioOutput> output, bool inlineDevice) {
    KeypressSoundEngine::Dependencies deps;
    deps.output = std::move(output);
    deps.preferences = &benchPreferences();
    deps.mainThread = &benchMainThread();
    if (inlineDevice) deps.deviceWork = [](std::function<void()> work) { work(); };
    auto engine = KeypressSoundEngine::create(std::move(deps));
    engine->setMuted(false);
    engine->setVolume(0.7f);
    engine->loadSoundPack(shippedConfig(), packFolder());
    return engine;
}

}  // namespace

// One device period of 256 frames at 48 kHz stereo with all four voices
// sounding; the budget is 5.33 ms of real time per period.
static void MixerPeriod256FourVoices(benchmark::State& state) {
    const AudioFormat format{48000, 2};
    KeypressMixer mixer(format, 0.56f);
    std::vector<float> values(static_cast<std::size_t>(3360 * format.channels));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.5f * std::sin(static_cast<float>(i) * 0.01f);
    auto sample = std::make_shared<const PcmSample>(PcmSample{format, values});
    std::vector<float> out(static_cast<std::size_t>(256 * format.channels));
    int period = 0;
    for (auto _ : state) {
        if (period++ % 12 == 0) {  // a 70 ms sample lasts 13 periods: restart all four before any ends
            for (int voice = 0; voice < KeypressMixer::kVoiceCount; ++voice) mixer.schedule(voice, sample, 0.97 + 0.02 * voice, 1.0f);
        }
        mixer.render(out.data(), 256);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(MixerPeriod256FourVoices);

// `playKeyDown` on the GUI thread with the graph running: sample choice,
// rate, the lock-free hand-off and the idle-stop re-arm.
static void PlayKeyDown(benchmark::State& state) {
    auto output = std::make_shared<RecordingAudioOutput>();
    auto engine = makeEngine(output, true);
    engine->beginLowLatencySession();
    benchMainThread().drainUntil([&] { return engine->isAudioGraphRunning(); });
    engine->endLowLatencySession();  // the idle stop is re-armed by every key, as when typing outside a drill
    const char* keys[] = {"a", " ", "\r", "E", "\b"};
    int key = 0;
    for (auto _ : state) {
        engine->playKeyDown(keys[key++ % 5]);
        if (key % 32 == 0) output->lastStream()->render(1);  // the device thread empties the queue
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlayKeyDown);

namespace {

// SDL's output, noting when the first frame that is not silence leaves the mixer.
class FirstSoundOutput final : public AudioOutput {
public:
    std::atomic<bool> heard{false};
    SdlAudioOutput sdl;

    std::unique_ptr<AudioStream> open(const AudioFormat& format, std::shared_ptr<AudioRenderer> renderer) override {
        return sdl.open(format, std::make_shared<Tap>(std::move(renderer), format.channels, heard));
    }

private:
    struct Tap final : AudioRenderer {
        Tap(std::shared_ptr<AudioRenderer> inner, int channels, std::atomic<bool>& heard)
            : inner(std::move(inner)), channels(channels), heard(heard) {}
        void render(float* out, int frames) override {
            inner->render(out, frames);
            for (int i = 0; i < frames * channels; ++i) {
                if (out[i] != 0.0f) {
                    heard.store(true);
                    return;
                }
            }
        }
        std::shared_ptr<AudioRenderer> inner;
        int channels;
        std::atomic<bool>& heard;
    };
};

}  // namespace

// From a key typed with the device closed to its first audible frame, on SDL's
// dummy driver: the device opens on the audio worker while the key is held.
static void ColdStartToFirstSound(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto output = std::make_shared<FirstSoundOutput>();
    auto engine = makeEngine(output, false);
    for (auto _ : state) {
        output->heard.store(false);
        engine->playKeyDown("a");
        // The audio thread posts nothing when it plays: look, briefly, in turn.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!output->heard.load() && std::chrono::steady_clock::now() < deadline) {
            benchMainThread().drain();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        state.PauseTiming();
        engine->setMuted(true);  // closes the device for the next round
        engine->setMuted(false);
        state.ResumeTiming();
    }
}
BENCHMARK(ColdStartToFirstSound)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Loading the default pack: reading and decoding its 19 samples.
static void PackLoad(benchmark::State& state) {
    auto engine = makeEngine(std::make_shared<RecordingAudioOutput>(), true);
    const SoundPackConfig config = shippedConfig();
    for (auto _ : state) engine->loadSoundPack(config, packFolder());
    std::size_t files = 0;
    for (const auto& [name, sound] : config.sounds) files += sound.down.size() + sound.up.size();
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(PackLoad)->Unit(benchmark::kMicrosecond);
