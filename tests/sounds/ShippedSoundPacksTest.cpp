#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/SdlAudioOutput.hpp"
#include "shared/ResourceDirectory.hpp"
#include "sounds/PcmSample.hpp"
#include "sounds/SoundPackManager.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

// The packs the build synthesised: every one decodes and every file it names
// is a playable sample; the default pack is among them.
TEST(ShippedSoundPacks, EveryPackAndSampleLoads) {
    test::TempDir dir;
    Preferences preferences(dir / "preferences.json");
    int loaded = 0;
    SoundPackManager catalogue({&preferences, resourceDirectory(),
                                [&loaded](const SoundPackConfig&, const std::filesystem::path&) { ++loaded; }});
    ASSERT_GE(catalogue.availablePacks().size(), 2u);
    EXPECT_EQ(catalogue.activePack()->id, SoundPackManager::kDefaultPackId);
    for (const auto& [id, config] : catalogue.configCache()) {
        ASSERT_TRUE(config.sounds.contains("default")) << id;
        EXPECT_FALSE(config.sounds.at("default").down.empty()) << id;
        EXPECT_EQ(config.metadata.supportsKeyUp, !config.sounds.at("default").up.empty()) << id;
        for (const auto& [name, sound] : config.sounds) {
            for (const auto* list : {&sound.down, &sound.up}) {
                for (const auto& file : *list) {
                    const PcmSample sample = loadWavFile(resourceDirectory() / "SoundPacks" / id / file);
                    EXPECT_GT(sample.frameCount(), 1000u) << file;
                    EXPECT_LE(sample.frameCount(), 48000u / 5) << file << ": a click, not a recording";
                }
            }
        }
    }
    catalogue.applySavedChoice();
    EXPECT_EQ(loaded, 1);
}

// SDL's output on its dummy driver (the test runs with SDL_AUDIODRIVER=dummy):
// it opens, pulls frames from its own thread and closes.
class CountingRenderer final : public AudioRenderer {
public:
    void render(float* out, int frames) override {
        std::fill(out, out + frames * 2, 0.0f);
        rendered += frames;
    }
    std::atomic<int> rendered{0};
};

TEST(SdlAudioOutput, PullsFramesOnTheDummyDriver) {
    SdlAudioOutput output;
    auto renderer = std::make_shared<CountingRenderer>();
    auto stream = output.open({48000, 2}, renderer);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->isRunning());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (renderer->rendered.load() < SdlAudioOutput::kPeriodFrames && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(renderer->rendered.load(), SdlAudioOutput::kPeriodFrames);
    stream.reset();
    const int afterClose = renderer->rendered.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing may render now: no state to await
    EXPECT_EQ(renderer->rendered.load(), afterClose) << "closing waits for the device's thread";
    EXPECT_EQ(output.open({48000, 0}, renderer), nullptr) << "a format without channels is refused";
}

}  // namespace
}  // namespace tarnwick
