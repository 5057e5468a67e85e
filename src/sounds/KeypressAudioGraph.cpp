#include "sounds/KeypressAudioGraph.hpp"

#include "diagnostics/AppLog.hpp"
#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

void KeypressSoundEngine::ensureAudioGraphRunning(std::function<void(bool)> done) {
    if (isAudioGraphRunning()) {
        done(true);
        return;
    }
    if (audioGraphStartupTask_) {
        audioGraphStartupTask_->waiters.push_back(std::move(done));
        return;
    }
    if (defaultDownBuffers_.empty()) {
        done(false);
        return;
    }
    const StartupRequest request{defaultDownBuffers_.front()->format, volume_ * kMixerVolumeFactor, kPlayerPoolSize};
    auto startup = std::make_shared<AudioGraphStartup>();
    startup->generation = audioGraphGeneration_;
    startup->waiters.push_back(std::move(done));
    audioGraphStartupTask_ = startup;

    dependencies_.deviceWork([weak = weak_from_this(), output = dependencies_.output, request, startup,
                              &main = mainThread_] {
        std::shared_ptr<AudioGraph> built = buildAudioGraph(*output, request);
        main.post([weak, startup, built]() mutable {
            auto graph = built ? std::make_unique<AudioGraph>(std::move(*built)) : nullptr;
            if (auto self = weak.lock()) {
                self->adoptAudioGraph(startup, std::move(graph));
                return;
            }
            // The engine is gone: close here, nothing is left to wait on.
            graph.reset();
            for (auto& waiter : startup->waiters) waiter(false);
        });
    });
}

std::unique_ptr<KeypressSoundEngine::AudioGraph> KeypressSoundEngine::buildAudioGraph(AudioOutput& output,
                                                                                      const StartupRequest& request) {
    if (request.format.sampleRate <= 0 || request.format.channels <= 0 || request.poolSize <= 0) return nullptr;
    auto mixer = std::make_shared<KeypressMixer>(request.format, request.outputVolume);
    std::unique_ptr<AudioStream> stream = output.open(request.format, mixer);
    if (!stream) return nullptr;
    auto graph = std::make_unique<AudioGraph>();
    graph->stream = std::move(stream);
    graph->mixer = std::move(mixer);
    return graph;
}

void KeypressSoundEngine::adoptAudioGraph(const std::shared_ptr<AudioGraphStartup>& startup,
                                          std::unique_ptr<AudioGraph> graph) {
    bool result = false;
    if (startup->generation == audioGraphGeneration_ && !isMuted_) {
        audioGraphStartupTask_.reset();
        if (graph) {
            if (graph_) discardAudioGraph(std::move(graph_));  // a device that had stopped on its own
            graph_ = std::move(graph);
            currentPlayerIndex_ = 0;
            if (supportsKeyUp_) {
                installKeyUpMonitor();
            } else {
                removeKeyUpMonitor();
            }
            startFailureLogged_ = false;
            AppLog::info(AppLog::EventID::keypressSoundEngineKeypresssoundengineStartedAudioGraph);
            result = true;
        } else if (!startFailureLogged_) {
            // Without a sound device every key tries again; one line says so.
            startFailureLogged_ = true;
            AppLog::error(AppLog::EventID::keypressSoundEngineKeypresssoundengineFailedToStartUnknownAudioGraph);
        }
        changed_.emit();
    } else if (graph) {
        // Overtaken by a stop (which already cleared the start-up), or muted.
        discardAudioGraph(std::move(graph));
    }
    for (auto& waiter : startup->waiters) waiter(result);
}

void KeypressSoundEngine::discardAudioGraph(std::unique_ptr<AudioGraph> graph) {
    graph->mixer->stopAll();
    // Closing waits for the device's thread: never here on the main thread.
    dependencies_.deviceWork([stream = std::move(graph->stream)]() mutable { stream.reset(); });
}

void KeypressSoundEngine::runColdStart(std::uint64_t generation) {
    // A stop since the sound was held has dropped it: nothing to start for.
    if (generation != audioGraphGeneration_) return;
    ensureAudioGraphRunning([weak = weak_from_this(), generation](bool started) {
        if (auto self = weak.lock()) self->finishColdStart(generation, started);
    });
}

void KeypressSoundEngine::finishColdStart(std::uint64_t generation, bool started) {
    if (generation != audioGraphGeneration_) return;
    pendingColdStartPlaybackTask_ = false;
    if (!pendingColdStartPlayback_) return;
    const PendingPlayback held = std::move(*pendingColdStartPlayback_);
    pendingColdStartPlayback_.reset();
    if (started && !isMuted_ && isAudioGraphRunning()) scheduleOnNextPlayer(held.buffer, held.volumeScale);
}

}  // namespace tarnwick
