#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/AudioOutput.hpp"

namespace tarnwick {

// The sound output through SDL's audio: the default device of whatever sound
// server runs (PipeWire, PulseAudio, ALSA; SDL_AUDIODRIVER chooses another).
// SDL converts our float frames to what the device takes. Without a device,
// `open` returns none and says so once on standard error.
class SdlAudioOutput final : public AudioOutput {
public:
    // Frames per device period: 256 at 48 kHz is 5.3 ms.
    static constexpr int kPeriodFrames = 256;

    SdlAudioOutput() = default;
    ~SdlAudioOutput() override;  // shuts SDL's audio down when it was started

    std::unique_ptr<AudioStream> open(const AudioFormat& format, std::shared_ptr<AudioRenderer> renderer) override;

private:
    bool ensureInitialised();
    void reportUnavailable(const char* what);

    std::mutex mutex_;
    bool initialised_ = false;
    std::atomic<bool> reported_{false};
};

}  // namespace tarnwick
