#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AudioOutput.hpp"

namespace tarnwick {

// An output without a device: records what was opened and lets the test pull
// the audio itself. `setAvailable(false)` makes every open fail, as on a
// machine without a sound device.
class RecordingAudioOutput final : public AudioOutput {
public:
    class Stream final : public AudioStream {
    public:
        Stream(AudioFormat format, std::shared_ptr<AudioRenderer> renderer, std::shared_ptr<std::atomic<int>> open)
            : format_(format), renderer_(std::move(renderer)), open_(std::move(open)) {
            ++*open_;
        }
        ~Stream() override { --*open_; }
        bool isRunning() const override { return running_.load(); }
        // The device stopping on its own (unplugged).
        void fail() { running_.store(false); }
        // Pulls `frames` frames, as the device's thread would.
        std::vector<float> render(int frames) {
            std::vector<float> out(static_cast<std::size_t>(frames) * format_.channels);
            renderer_->render(out.data(), frames);
            return out;
        }
        const AudioFormat& format() const { return format_; }

    private:
        AudioFormat format_;
        std::shared_ptr<AudioRenderer> renderer_;
        std::shared_ptr<std::atomic<int>> open_;
        std::atomic<bool> running_{true};
    };

    std::unique_ptr<AudioStream> open(const AudioFormat& format, std::shared_ptr<AudioRenderer> renderer) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(format);
        if (!available_) return nullptr;
        auto stream = std::make_unique<Stream>(format, std::move(renderer), openCount_);
        last_ = stream.get();
        return stream;
    }

    void setAvailable(bool available) {
        std::lock_guard lock(mutex_);
        available_ = available;
    }
    // Every format an open was asked for, failed ones included.
    std::vector<AudioFormat> openRequests() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    // Streams opened and not yet closed.
    int openStreamCount() const { return openCount_->load(); }
    // The most recently opened stream; valid while it is open.
    Stream* lastStream() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<AudioFormat> opened_;
    bool available_ = true;
    Stream* last_ = nullptr;
    std::shared_ptr<std::atomic<int>> openCount_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace tarnwick
