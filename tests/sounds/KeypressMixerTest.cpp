#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sounds/KeypressMixer.hpp"

namespace tarnwick {
namespace {

std::shared_ptr<const PcmSample> constant(float value, int frames, AudioFormat format = {48000, 1}) {
    return std::make_shared<const PcmSample>(
        PcmSample{format, std::vector<float>(static_cast<std::size_t>(frames * format.channels), value)});
}

std::vector<float> render(KeypressMixer& mixer, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames * mixer.format().channels), 99.0f);
    mixer.render(out.data(), frames);
    return out;
}

TEST(KeypressMixer, SumsVoicesUnderGainAndMasterAndClamps) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> voices;  // sample value, gain
        float master;
        float expected;
    };
    const Case cases[] = {
        {"one key down at 0.7 volume", {{0.5f, 1.0f}}, 0.7f * 0.8f, 0.5f * 0.56f},
        {"a key up plays at half", {{0.5f, 0.5f}}, 0.8f, 0.2f},
        {"voices add up", {{0.25f, 1.0f}, {0.25f, 0.5f}}, 1.0f, 0.375f},
        {"clamped above", {{0.9f, 1.0f}, {0.9f, 1.0f}, {0.9f, 1.0f}}, 0.8f, 1.0f},
        {"clamped below", {{-0.9f, 1.0f}, {-0.9f, 1.0f}}, 0.8f, -1.0f},
        {"silent at volume 0", {{0.9f, 1.0f}}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        KeypressMixer mixer({48000, 1}, c.master);
        int slot = 0;
        for (auto [value, gain] : c.voices) ASSERT_TRUE(mixer.schedule(slot++, constant(value, 64), 1.0, gain));
        for (float out : render(mixer, 16)) EXPECT_FLOAT_EQ(out, c.expected) << c.what;
    }
}

TEST(KeypressMixer, RateStepsThroughTheSampleWithInterpolation) {
    KeypressMixer mixer({48000, 1}, 1.0f);
    auto ramp = std::make_shared<const PcmSample>(PcmSample{{48000, 1}, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}});
    mixer.schedule(0, ramp, 1.03, 1.0f);
    const auto out = render(mixer, 3);
    EXPECT_FLOAT_EQ(out[1], 0.103f);  // 3 % into the second step
    EXPECT_FLOAT_EQ(out[2], 0.206f);
    EXPECT_DOUBLE_EQ(mixer.voice(0).position, 3 * 1.03);

    // At 0.97 the five frames last more than five renders.
    mixer.schedule(1, ramp, 0.97, 1.0f);
    render(mixer, 5);
    EXPECT_DOUBLE_EQ(mixer.voice(1).position, 5 * 0.97);
    EXPECT_NE(mixer.voice(1).sample, nullptr);
    render(mixer, 2);
    EXPECT_EQ(mixer.voice(1).sample, nullptr) << "an ended sample frees its voice";
}

TEST(KeypressMixer, ANewSoundOnABusyVoiceCutsTheOldOne) {
    KeypressMixer mixer({48000, 2}, 1.0f);
    auto first = constant(0.5f, 100, {48000, 2});
    auto second = constant(0.25f, 100, {48000, 2});
    mixer.schedule(0, first, 1.0, 1.0f);
    render(mixer, 10);
    mixer.schedule(0, second, 1.0, 1.0f);
    const auto out = render(mixer, 1);
    EXPECT_EQ(mixer.voice(0).sample, second.get());
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
}

TEST(KeypressMixer, StopAllSilencesAtOnce) {
    KeypressMixer mixer({48000, 1}, 1.0f);
    mixer.schedule(0, constant(0.5f, 100), 1.0, 1.0f);
    render(mixer, 4);
    mixer.stopAll();
    for (float out : render(mixer, 4)) EXPECT_EQ(out, 0.0f);
}

TEST(KeypressMixer, AFullQueueRefusesInsteadOfBlocking) {
    KeypressMixer mixer({48000, 1}, 1.0f);
    auto sample = constant(0.1f, 4);
    int accepted = 0;
    while (mixer.schedule(accepted % KeypressMixer::kVoiceCount, sample, 1.0, 1.0f) && accepted < 1000) ++accepted;
    EXPECT_EQ(accepted, 64);
    render(mixer, 1);  // the audio thread empties it
    EXPECT_TRUE(mixer.schedule(0, sample, 1.0, 1.0f));
}

}  // namespace
}  // namespace tarnwick
