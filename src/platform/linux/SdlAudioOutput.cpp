#include "platform/linux/SdlAudioOutput.hpp"

#include <cstdio>

#include <SDL.h>

namespace tarnwick {

namespace {

// An open device; the callback pulls frames from the renderer.
class SdlAudioStream final : public AudioStream {
public:
    SdlAudioStream(std::shared_ptr<AudioRenderer> renderer, int channels)
        : renderer_(std::move(renderer)), channels_(channels) {}
    // Closing waits for a running callback to return.
    ~SdlAudioStream() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
    }

    bool open(const AudioFormat& format) {
        SDL_AudioSpec wanted{};
        wanted.freq = format.sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = static_cast<Uint8>(format.channels);
        wanted.samples = SdlAudioOutput::kPeriodFrames;
        wanted.callback = &SdlAudioStream::callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // No changes allowed: SDL converts to the device's own format.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) return false;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    bool isRunning() const override { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING; }

private:
    static void callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<SdlAudioStream*>(user);
        const int frames = length / static_cast<int>(sizeof(float)) / self->channels_;
        self->renderer_->render(reinterpret_cast<float*>(stream), frames);
    }

    std::shared_ptr<AudioRenderer> renderer_;
    int channels_;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace

SdlAudioOutput::~SdlAudioOutput() {
    std::lock_guard lock(mutex_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::reportUnavailable(const char* what) {
    if (reported_.exchange(true)) return;
    std::fprintf(stderr, "Tarnwick: keypress sounds are off: %s: %s\n", what, SDL_GetError());
}

bool SdlAudioOutput::ensureInitialised() {
    if (initialised_) return true;
    // SDL would otherwise take over SIGINT and SIGTERM, which the program's
    // own quit path handles.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tarnwick");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Keypress sounds");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reportUnavailable("no sound system");
        return false;
    }
    initialised_ = true;
    return true;
}

std::unique_ptr<AudioStream> SdlAudioOutput::open(const AudioFormat& format, std::shared_ptr<AudioRenderer> renderer) {
    std::lock_guard lock(mutex_);
    if (!ensureInitialised()) return nullptr;
    if (format.channels < 1 || format.channels > 8 || format.sampleRate <= 0) return nullptr;
    auto stream = std::make_unique<SdlAudioStream>(std::move(renderer), format.channels);
    if (!stream->open(format)) {
        reportUnavailable("no sound device");
        return nullptr;
    }
    return stream;
}

}  // namespace tarnwick
