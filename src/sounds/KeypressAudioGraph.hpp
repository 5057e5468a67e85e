#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/AudioOutput.hpp"
#include "sounds/KeypressMixer.hpp"
#include "sounds/KeypressSoundEngine.hpp"

namespace tarnwick {

// A built and started graph: the open device pulling from the mixer.
struct KeypressSoundEngine::AudioGraph {
    std::shared_ptr<AudioStream> stream;
    std::shared_ptr<KeypressMixer> mixer;

    bool isRunning() const { return stream && stream->isRunning(); }
};

// What one start-up builds, fixed when it begins.
struct KeypressSoundEngine::StartupRequest {
    AudioFormat format;  // of the first default key-down sample
    float outputVolume = 0;
    int poolSize = kPlayerPoolSize;
};

// The one start-up in flight: everyone who asked meanwhile waits for its result.
struct KeypressSoundEngine::AudioGraphStartup {
    std::uint64_t generation = 0;
    std::vector<std::function<void(bool)>> waiters;
};

}  // namespace tarnwick
