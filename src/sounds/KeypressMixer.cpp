#include "sounds/KeypressMixer.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace tarnwick {

KeypressMixer::KeypressMixer(AudioFormat format, float masterVolume)
    : format_(format), masterVolume_(masterVolume) {}

bool KeypressMixer::schedule(int voice, std::shared_ptr<const PcmSample> sample, double rate, float gain) {
    assert(voice >= 0 && voice < kVoiceCount);
    assert(!sample || sample->format == format_);
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kQueueSize) return false;
    queue_[tail % kQueueSize] = {voice, std::move(sample), rate, gain};
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

void KeypressMixer::takeCommands() {
    std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    for (; head != tail; ++head) {
        Command& command = queue_[head % kQueueSize];
        Voice& voice = voices_[static_cast<std::size_t>(command.voice)];
        // The swap leaves the cut sample in the slot, to be released by the
        // producer when it reuses the slot, not here.
        voice.sample.swap(command.sample);
        voice.position = 0;
        voice.rate = command.rate;
        voice.gain = command.gain;
    }
    head_.store(head, std::memory_order_release);
}

void KeypressMixer::mixVoice(Voice& voice, float* out, int frames) {
    const PcmSample& sample = *voice.sample;
    const int channels = format_.channels;
    const std::size_t length = sample.frameCount();
    const float* data = sample.samples.data();
    for (int frame = 0; frame < frames; ++frame) {
        const auto index = static_cast<std::size_t>(voice.position);
        if (index >= length) {
            voice.sample.reset();
            return;
        }
        const auto fraction = static_cast<float>(voice.position - static_cast<double>(index));
        const float* a = data + index * channels;
        const float* b = index + 1 < length ? a + channels : nullptr;  // past the end fades to silence
        float* target = out + static_cast<std::size_t>(frame) * channels;
        for (int c = 0; c < channels; ++c) {
            const float next = b ? b[c] : 0.0f;
            target[c] += voice.gain * (a[c] + (next - a[c]) * fraction);
        }
        voice.position += voice.rate;
    }
}

void KeypressMixer::render(float* out, int frames) {
    const std::size_t values = static_cast<std::size_t>(frames) * format_.channels;
    std::fill(out, out + values, 0.0f);
    takeCommands();
    if (stopped_.load(std::memory_order_acquire)) return;
    for (Voice& voice : voices_) {
        if (voice.sample) mixVoice(voice, out, frames);
    }
    const float master = masterVolume();
    for (std::size_t i = 0; i < values; ++i) out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
}

KeypressMixer::VoiceState KeypressMixer::voice(int index) const {
    const Voice& voice = voices_[static_cast<std::size_t>(index)];
    return {voice.sample.get(), voice.position, voice.rate, voice.gain};
}

}  // namespace tarnwick
