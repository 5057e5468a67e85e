#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/sounds/SoundTestSupport.hpp"
#include "platform/fake/FakeKeyReleaseMonitor.hpp"
#include "platform/fake/RecordingAudioOutput.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "sounds/KeypressMixer.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "tests/support/FakeBootClock.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// The random value that makes `randomIndex(n)` give `k`: the middle of k's share.
std::uint64_t pick(std::uint64_t k, std::uint64_t n) {
    return static_cast<std::uint64_t>(((static_cast<unsigned __int128>(k) << 64) + (std::uint64_t{1} << 63)) / n);
}
constexpr std::uint64_t kRateSteps = (std::uint64_t{1} << 24) + 1;

int countEvent(const std::vector<std::string>& lines, const std::string& textId) {
    int count = 0;
    for (const auto& line : lines) count += line.find("event=" + textId) != std::string::npos;
    return count;
}

// One sound per file, each a constant level of its own, in a pack folder.
struct PackSpec {
    bool supportsKeyUp = false;
    std::map<std::string, std::pair<int, int>> sounds;  // name -> (down files, up files)
    AudioFormat format{48000, 1};
};

class KeypressSoundEngineTest : public testing::Test {
protected:
    void SetUp() override {
        preferences = std::make_unique<Preferences>(dir / "preferences.json");
        preferences->registerDefaults({{"drillSoundMuted", false}, {"drillSoundVolume", 0.7}});
    }

    void makeEngine() {
        KeypressSoundEngine::Dependencies deps;
        deps.output = output;
        deps.keyReleaseMonitor = monitor;
        deps.preferences = preferences.get();
        deps.mainThread = &main;
        deps.clock = &clock;
        deps.deviceWork = [this](std::function<void()> work) { device.push_back(std::move(work)); };
        deps.random = [this] {
            if (randoms.empty()) return std::uint64_t{1} << 63;  // the middle sample, rate 1.0
            const auto value = randoms.front();
            randoms.pop_front();
            return value;
        };
        engine = KeypressSoundEngine::create(std::move(deps));
    }

    // Runs the main thread and the device worker until both are idle.
    void settle() {
        for (;;) {
            const int ran = main.drain();
            const bool deviceWork = !device.empty();
            runDevice();
            if (ran == 0 && !deviceWork) return;
        }
    }
    void runDevice() {
        while (!device.empty()) {
            auto work = std::move(device.front());
            device.pop_front();
            work();
        }
    }

    void loadPack(const PackSpec& spec, const std::string& id = "pack") {
        SoundPackConfig config;
        config.metadata.supportsKeyUp = spec.supportsKeyUp;
        float level = 0.01f;
        for (const auto& [name, counts] : spec.sounds) {
            auto& sound = config.sounds[name];
            for (int i = 0; i < counts.first + counts.second; ++i) {
                const bool down = i < counts.first;
                const std::string file = name + (down ? "-down-" : "-up-") + std::to_string(i) + ".wav";
                const std::vector<float> values(static_cast<std::size_t>(64 * spec.format.channels), level);
                level += 0.01f;
                test::writeBytes(dir / id / file, test::wavBytes(values, spec.format.channels, spec.format.sampleRate));
                (down ? sound.down : sound.up).push_back(file);
            }
        }
        engine->loadSoundPack(config, dir / id);
    }

    // Runs a render and tells what `slot` plays.
    KeypressMixer::VoiceState voice(int slot) {
        auto* stream = output->lastStream();
        EXPECT_NE(stream, nullptr);
        if (stream) stream->render(1);
        return engine->mixer()->voice(slot);
    }

    void startGraph() {
        engine->beginLowLatencySession();
        settle();
        ASSERT_TRUE(engine->isAudioGraphRunning());
    }

    test::TempDir dir;
    std::unique_ptr<Preferences> preferences;
    ManualMainThreadExecutor main;
    test::FakeBootClock clock;
    std::deque<std::function<void()>> device;
    std::deque<std::uint64_t> randoms;
    std::shared_ptr<RecordingAudioOutput> output = std::make_shared<RecordingAudioOutput>();
    std::shared_ptr<FakeKeyReleaseMonitor> monitor = std::make_shared<FakeKeyReleaseMonitor>();
    std::shared_ptr<KeypressSoundEngine> engine;
};

const PackSpec kFullPack{false,
                         {{"default", {2, 0}},
                          {"space", {1, 0}},
                          {"enter", {1, 0}},
                          {"tab", {1, 0}},
                          {"backspace", {1, 0}},
                          {"esc", {1, 0}},
                          {"shift", {1, 0}},
                          {"del", {1, 0}},
                          {"a", {1, 0}}}};

TEST_F(KeypressSoundEngineTest, EachKeyPlaysTheSampleOfItsSoundName) {
    makeEngine();
    loadPack(kFullPack);
    startGraph();
    const std::pair<const char*, const char*> cases[] = {
        {" ", "space"},     {"\r", "enter"},   {"\n", "enter"}, {"\t", "tab"}, {"\b", "backspace"},
        {"\x7f", "backspace"}, {"\x1b", "esc"}, {"SHIFT", "shift"}, {"Del", "del"},
        {"A", "default"}, {"a", "default"},  // the engine never plays names outside its seven
        {"x", "default"}, {"é", "default"},
    };
    for (const auto& [key, name] : cases) {
        const int slot = engine->currentPlayerIndex();
        engine->playKeyDown(key);
        const PcmSample* expected = std::string(name) == "default" ? engine->defaultDownBuffers()[1].get()
                                                                    : engine->keySpecificDown().at(name)[0].get();
        EXPECT_EQ(voice(slot).sample, expected) << "key " << static_cast<int>(key[0]);
    }
    EXPECT_EQ(KeypressSoundEngine::soundKey("Ä"), "ä");
    EXPECT_EQ(engine->keySpecificDown().count("a"), 0u) << "only the seven key names are loaded";
}

TEST_F(KeypressSoundEngineTest, AColdStartHoldsTheFirstSoundAndDropsTheRest) {
    makeEngine();
    loadPack({false, {{"default", {3, 0}}}});
    randoms = {pick(2, 3), pick(0, kRateSteps), pick(0, 3), pick(0, kRateSteps), pick(1, 3), pick(0, kRateSteps)};
    engine->playKeyDown("a");
    engine->playKeyDown("b");
    engine->playKeyDown("c");
    EXPECT_TRUE(engine->hasPendingColdStartPlayback());
    settle();

    EXPECT_EQ(output->openRequests().size(), 1u) << "one start-up for all three keys";
    EXPECT_EQ(output->openRequests()[0], (AudioFormat{48000, 1}));
    EXPECT_EQ(voice(0).sample, engine->defaultDownBuffers()[2].get()) << "the first key is heard";
    EXPECT_EQ(voice(1).sample, nullptr);
    EXPECT_EQ(engine->currentPlayerIndex(), 1);
    EXPECT_FALSE(engine->hasPendingColdStartPlayback());
}

TEST_F(KeypressSoundEngineTest, FiveKeysUseTheSlotsInTurnAndTheFifthCutsTheFirst) {
    makeEngine();
    loadPack({false, {{"default", {5, 0}}}});
    startGraph();
    for (int key = 0; key < 5; ++key) {
        randoms = {pick(static_cast<std::uint64_t>(key), 5), pick(0, kRateSteps)};
        EXPECT_EQ(engine->currentPlayerIndex(), key % 4);
        engine->playKeyDown("k");
        output->lastStream()->render(8);
    }
    const auto fifth = voice(0);
    EXPECT_EQ(fifth.sample, engine->defaultDownBuffers()[4].get());
    EXPECT_NEAR(fifth.position, 9 * 0.97, 1e-9) << "the fifth sound starts from the beginning on slot 0";
    for (int slot = 1; slot < 4; ++slot) EXPECT_EQ(voice(slot).sample, engine->defaultDownBuffers()[slot].get());
}

TEST_F(KeypressSoundEngineTest, RatesSpanThreePercentEitherWayAndGainsFollowTheKind) {
    makeEngine();
    loadPack({true, {{"default", {1, 1}}}});
    startGraph();
    randoms = {pick(0, 1), pick(0, kRateSteps)};
    engine->playKeyDown("a");
    EXPECT_DOUBLE_EQ(voice(0).rate, 0.97);
    EXPECT_FLOAT_EQ(voice(0).gain, 1.0f);
    randoms = {pick(0, 1), pick(kRateSteps - 1, kRateSteps)};
    engine->playKeyUp("a");
    EXPECT_DOUBLE_EQ(voice(1).rate, 1.03);
    EXPECT_FLOAT_EQ(voice(1).gain, 0.5f);
    EXPECT_EQ(voice(1).sample, engine->defaultUpBuffers()[0].get());
}

TEST_F(KeypressSoundEngineTest, VolumeIsClampedStoredAndAppliedToTheMixer) {
    makeEngine();
    loadPack({false, {{"default", {1, 0}}}});
    EXPECT_FLOAT_EQ(engine->volume(), 0.7f);
    startGraph();
    EXPECT_FLOAT_EQ(engine->mixer()->masterVolume(), 0.7f * 0.8f);
    const std::pair<float, float> cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {0.0f, 0.0f}};
    for (auto [assigned, kept] : cases) {
        engine->setVolume(assigned);
        EXPECT_FLOAT_EQ(engine->volume(), kept) << assigned;
        EXPECT_FLOAT_EQ(static_cast<float>(preferences->real("drillSoundVolume")), kept) << assigned;
        EXPECT_FLOAT_EQ(engine->mixer()->masterVolume(), kept * 0.8f) << assigned;
    }
}

TEST_F(KeypressSoundEngineTest, AStoredVolumeIsReadBackAsStoredAndOnlyAMissingOneIsTheDefault) {
    const std::pair<std::optional<double>, float> cases[] = {
        {std::nullopt, 0.7f}, {0.0, 0.0f}, {0.4, 0.4f}, {5.0, 1.0f}, {-1.0, 0.0f}};
    for (auto [stored, expected] : cases) {
        if (stored) preferences->set("drillSoundVolume", *stored);
        else preferences->remove("drillSoundVolume");
        makeEngine();
        EXPECT_FLOAT_EQ(engine->volume(), expected) << (stored ? *stored : -99);
    }
    preferences->set("drillSoundMuted", true);
    makeEngine();
    EXPECT_TRUE(engine->isMuted());
}

TEST_F(KeypressSoundEngineTest, TheDeviceClosesTwoSecondsAfterTheLastSoundOutsideSessions) {
    makeEngine();
    loadPack({false, {{"default", {1, 0}}}});
    engine->playKeyDown("a");
    settle();
    ASSERT_TRUE(engine->isAudioGraphRunning());
    clock.advance(1500ms);
    engine->playKeyDown("b");  // restarts the wait
    clock.advance(1900ms);
    settle();
    EXPECT_TRUE(engine->isAudioGraphRunning());
    const auto generation = engine->audioGraphGeneration();
    clock.advance(200ms);
    settle();
    EXPECT_FALSE(engine->isAudioGraphRunning());
    EXPECT_EQ(output->openStreamCount(), 0);
    EXPECT_EQ(engine->audioGraphGeneration(), generation + 1);
    EXPECT_EQ(engine->defaultDownBuffers().size(), 1u) << "the samples stay loaded";

    engine->playKeyDown("c");
    settle();
    EXPECT_EQ(output->openRequests().size(), 2u);
    EXPECT_NE(voice(0).sample, nullptr) << "a new graph starts again at slot 0";
}

TEST_F(KeypressSoundEngineTest, SessionsKeepTheDeviceOpenUntilTheLastEnds) {
    makeEngine();
    loadPack({false, {{"default", {1, 0}}}});
    engine->beginLowLatencySession();
    engine->beginLowLatencySession();
    settle();
    EXPECT_EQ(output->openRequests().size(), 1u) << "two warm-ups share one start-up";
    EXPECT_TRUE(engine->isAudioGraphRunning()) << "warm before the first key";

    engine->playKeyDown("a");
    engine->endLowLatencySession();
    clock.advance(10s);
    settle();
    EXPECT_TRUE(engine->isAudioGraphRunning()) << "one session is still open";
    EXPECT_FALSE(engine->hasIdleStopScheduled());

    engine->endLowLatencySession();
    engine->endLowLatencySession();  // one too many: the count stays at 0
    EXPECT_EQ(engine->lowLatencySessionCount(), 0);
    EXPECT_TRUE(engine->hasIdleStopScheduled());
    clock.advance(2s);
    settle();
    EXPECT_FALSE(engine->isAudioGraphRunning());
}

TEST_F(KeypressSoundEngineTest, MuteDropsTheHeldSoundAndTheGraphBeingBuilt) {
    makeEngine();
    loadPack({false, {{"default", {1, 0}}}});
    engine->playKeyDown("a");
    main.drain();  // the start-up is under way on the device worker
    ASSERT_TRUE(engine->isStartingAudioGraph());
    engine->setMuted(true);
    EXPECT_FALSE(engine->hasPendingColdStartPlayback());
    settle();
    EXPECT_FALSE(engine->isAudioGraphRunning());
    EXPECT_EQ(output->openStreamCount(), 0) << "the late graph is closed";
    EXPECT_TRUE(preferences->boolean("drillSoundMuted"));

    engine->playKeyDown("b");
    settle();
    EXPECT_EQ(output->openRequests().size(), 1u) << "muted keys start nothing";

    const auto generation = engine->audioGraphGeneration();
    engine->setMuted(true);
    EXPECT_EQ(engine->audioGraphGeneration(), generation + 1) << "muting again stops again";

    engine->beginLowLatencySession();
    settle();
    EXPECT_EQ(output->openRequests().size(), 1u);
    engine->setMuted(false);
    settle();
    EXPECT_TRUE(engine->isAudioGraphRunning()) << "unmuting in a session warms the device";
    EXPECT_FALSE(preferences->boolean("drillSoundMuted"));
}

TEST_F(KeypressSoundEngineTest, APackLoadOvertakesAStartUpAndTheNextKeyUsesTheNewFormat) {
    makeEngine();
    loadPack({false, {{"default", {1, 0}}}});
    engine->playKeyDown("a");
    main.drain();
    loadPack({false, {{"default", {1, 0}}}, {44100, 2}}, "other");
    settle();
    EXPECT_FALSE(engine->isAudioGraphRunning()) << "the overtaken graph is not adopted";
    EXPECT_EQ(output->openStreamCount(), 0);

    engine->playKeyDown("b");
    settle();
    ASSERT_EQ(output->openRequests().size(), 2u);
    EXPECT_EQ(output->openRequests()[1], (AudioFormat{44100, 2}));
    EXPECT_EQ(voice(0).sample, engine->defaultDownBuffers()[0].get());
}

TEST_F(KeypressSoundEngineTest, APackLoadStopsWhatPlaysAndReleasesTheOldSamples) {
    makeEngine();
    loadPack({false, {{"default", {1, 0}}}});
    startGraph();
    engine->playKeyDown("a");
    std::weak_ptr<const PcmSample> old = engine->defaultDownBuffers()[0];
    loadPack({false, {{"default", {1, 0}}}}, "other");
    EXPECT_FALSE(engine->isAudioGraphRunning());
    settle();
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(output->openStreamCount(), 0);
}

TEST_F(KeypressSoundEngineTest, WithoutADeviceKeysStaySilentRetryAndLogTheFailureOnce) {
    makeEngine();
    loadPack({false, {{"default", {1, 0}}}});
    output->setAvailable(false);
    test::LogRingMark mark;
    for (int key = 0; key < 3; ++key) {
        engine->playKeyDown("a");
        settle();
    }
    EXPECT_EQ(output->openRequests().size(), 3u) << "each key tries again";
    EXPECT_FALSE(engine->isAudioGraphRunning());
    EXPECT_FALSE(engine->hasPendingColdStartPlayback()) << "the held sound is dropped";
    const std::string failed = "shared.keypress_sound_engine.keypresssoundengine_failed_to_start_unknown_audio_graph";
    EXPECT_EQ(countEvent(mark.linesSince(), failed), 1);

    output->setAvailable(true);
    engine->playKeyDown("a");
    settle();
    EXPECT_TRUE(engine->isAudioGraphRunning());
    EXPECT_EQ(countEvent(mark.linesSince(), "shared.keypress_sound_engine.keypresssoundengine_started_audio_graph"), 1);
    output->setAvailable(false);
    clock.advance(2s);
    settle();
    engine->playKeyDown("a");
    settle();
    EXPECT_EQ(countEvent(mark.linesSince(), failed), 2) << "a new failure after a success is logged again";
}

TEST_F(KeypressSoundEngineTest, ADeviceThatStoppedIsReplacedByTheNextKey) {
    makeEngine();
    loadPack({false, {{"default", {1, 0}}}});
    startGraph();
    output->lastStream()->fail();
    engine->playKeyDown("a");
    EXPECT_TRUE(engine->hasPendingColdStartPlayback());
    main.drain();
    runDevice();  // the new device opens
    main.drain();  // and is adopted
    EXPECT_TRUE(engine->isAudioGraphRunning());
    EXPECT_EQ(output->openStreamCount(), 2) << "the stopped device is closed on the device worker, not here";
    settle();
    EXPECT_EQ(output->openRequests().size(), 2u);
    EXPECT_EQ(output->openStreamCount(), 1);
    EXPECT_NE(voice(0).sample, nullptr);
}

TEST_F(KeypressSoundEngineTest, KeyReleasesSound80msLateAtHalfGain) {
    makeEngine();
    loadPack({true, {{"default", {1, 1}}, {"space", {0, 1}}}});
    EXPECT_TRUE(engine->supportsKeyUp());
    EXPECT_FALSE(monitor->isInstalled()) << "installed with the graph, not with the pack";
    startGraph();
    ASSERT_TRUE(monitor->isInstalled());
    monitor->release(" ");
    clock.advance(79ms);
    settle();
    EXPECT_EQ(voice(0).sample, nullptr);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(voice(0).sample, engine->keySpecificUp().at("space")[0].get());
    EXPECT_FLOAT_EQ(voice(0).gain, 0.5f);

    engine->setMuted(true);
    EXPECT_FALSE(monitor->isInstalled());
}

TEST_F(KeypressSoundEngineTest, KeyUpNeedsDefaultReleaseSamples) {
    makeEngine();
    loadPack({true, {{"default", {1, 0}}, {"space", {0, 1}}}});
    EXPECT_FALSE(engine->supportsKeyUp());
    startGraph();
    EXPECT_FALSE(monitor->isInstalled());
    engine->playKeyUp(" ");
    EXPECT_EQ(voice(0).sample, nullptr);
}

TEST_F(KeypressSoundEngineTest, LoadingSkipsBadFilesAndAPackWithoutDefaultKeyDownIsSilent) {
    makeEngine();
    test::LogRingMark mark;
    test::writeText(dir / "bad" / "broken.wav", "not a wave");
    test::writeBytes(dir / "bad" / "good.wav", test::wavBytes({0.1f, 0.1f}));
    SoundPackConfig config;
    config.sounds["default"] = {{"missing.wav", "broken.wav", "good.wav", "../bad/good.wav"}, {}};
    config.sounds["space"] = {{"missing.wav"}, {}};
    engine->loadSoundPack(config, dir / "bad");
    EXPECT_EQ(engine->defaultDownBuffers().size(), 1u);
    EXPECT_EQ(engine->keySpecificDown().count("space"), 0u) << "a name whose files all fail gets no entry";
    auto lines = mark.linesSince();
    EXPECT_EQ(countEvent(lines, "shared.keypress_sound_engine.keypresssoundengine_failed_to_load"), 4);
    EXPECT_EQ(countEvent(lines, "shared.keypress_sound_engine.keypresssoundengine_preloaded_pack_default_down_up_special_keys_keyup_format"), 1);

    test::LogRingMark second;
    loadPack({true, {{"space", {1, 1}}}}, "nodefault");
    EXPECT_EQ(countEvent(second.linesSince(), "shared.keypress_sound_engine.keypresssoundengine_no_buffers_loaded_from_pack"), 1);
    engine->playKeyDown(" ");
    engine->beginLowLatencySession();
    settle();
    EXPECT_EQ(output->openRequests().size(), 0u) << "key-specific samples alone never sound";
}

TEST_F(KeypressSoundEngineTest, AKeyReleasedAfterTheEngineIsGoneIsHarmless) {
    makeEngine();
    loadPack({false, {{"default", {1, 0}}}});
    engine->playKeyDown("a");
    main.drain();
    engine.reset();
    settle();
    EXPECT_EQ(output->openStreamCount(), 0);
}

}  // namespace
}  // namespace tarnwick
