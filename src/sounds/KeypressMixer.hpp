#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/AudioOutput.hpp"
#include "sounds/PcmSample.hpp"

namespace tarnwick {

// The keypress sounds' mixer: a fixed pool of voices, each playing one sample
// at a varied speed (rate 1.03 plays 3 % faster and higher) and a gain, summed
// under a master volume and clamped to [-1, 1].
//
// The GUI thread schedules through a lock-free queue and the audio thread
// renders; neither ever waits for the other. Samples are shared, so a sample
// still playing outlives the table it came from.
class KeypressMixer final : public AudioRenderer {
public:
    static constexpr int kVoiceCount = 4;

    explicit KeypressMixer(AudioFormat format, float masterVolume);

    const AudioFormat& format() const { return format_; }

    // --- any thread other than the audio thread (one producer at a time)

    // Plays `sample` on `voice` from its start, cutting what the voice still
    // plays. `sample` must be in the mixer's format. Returns false (and the
    // sound is not heard) in the rare case the queue is full.
    bool schedule(int voice, std::shared_ptr<const PcmSample> sample, double rate, float gain);
    void setMasterVolume(float volume) { masterVolume_.store(volume, std::memory_order_relaxed); }
    float masterVolume() const { return masterVolume_.load(std::memory_order_relaxed); }
    // Silences every voice at once; the mixer renders silence from then on.
    void stopAll() { stopped_.store(true, std::memory_order_release); }

    // --- the audio thread

    void render(float* out, int frames) override;

    // What a voice plays, as of the last render. Only while no audio thread
    // renders (tests and benchmarks pull the renders themselves).
    struct VoiceState {
        const PcmSample* sample = nullptr;  // none when the voice is idle
        double position = 0;                // in frames of the sample
        double rate = 1;
        float gain = 0;
    };
    VoiceState voice(int index) const;

private:
    struct Command {
        int voice = 0;
        std::shared_ptr<const PcmSample> sample;
        double rate = 1;
        float gain = 1;
    };
    struct Voice {
        std::shared_ptr<const PcmSample> sample;
        double position = 0;
        double rate = 1;
        float gain = 0;
    };
    static constexpr std::size_t kQueueSize = 64;  // a power of two

    void takeCommands();
    void mixVoice(Voice& voice, float* out, int frames);

    AudioFormat format_;
    std::atomic<float> masterVolume_;
    std::atomic<bool> stopped_{false};
    // Single-producer, single-consumer ring: the producer owns `tail_`, the
    // audio thread owns `head_`.
    std::array<Command, kQueueSize> queue_;
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
    std::array<Voice, kVoiceCount> voices_;  // the audio thread's alone
};

}  // namespace tarnwick
