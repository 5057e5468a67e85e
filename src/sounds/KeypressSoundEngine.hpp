#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AudioOutput.hpp"
#include "shared/BootClock.hpp"
#include "shared/RandomIndex.hpp"
#include "shared/Signal.hpp"
#include "sounds/PcmSample.hpp"
#include "sounds/SoundPackConfig.hpp"

namespace tarnwick {

class KeyReleaseMonitor;
class KeypressMixer;
class MainThreadExecutor;
class Preferences;
class SerialQueue;

// Plays a short key sample for every key typed on the program's own typing
// screens (drills, onboarding, the settings preview), never for typing in
// other programs. Holds the selected pack's samples decoded in memory, a mixer
// of four voices used in turn, the mute and volume settings, and the timing
// that keeps the sound device open while a typing screen is visible and
// closes it 2 s after the last sound otherwise.
//
// Main thread only. Nothing here waits for the sound device: it is opened and
// closed on a worker, and a key typed while it opens is held (one at most)
// and played once it runs.
class KeypressSoundEngine : public std::enable_shared_from_this<KeypressSoundEngine> {
public:
    struct Dependencies {
        std::shared_ptr<AudioOutput> output;                   // required
        std::shared_ptr<KeyReleaseMonitor> keyReleaseMonitor;  // null: no key-release sounds
        Preferences* preferences = nullptr;                    // null: `Preferences::standard()`
        MainThreadExecutor* mainThread = nullptr;              // null: `MainThreadExecutor::current()`
        BootClock* clock = nullptr;                            // null: `BootClock::system()`
        // Runs device work (opening, closing) off the main thread, in order.
        // Null: a serial queue "Tarnwick.audio" owned by the engine.
        std::function<void(std::function<void()>)> deviceWork;
        RandomSource random;  // null: `systemRandom64`
    };

    static constexpr const char* kMutedKey = "drillSoundMuted";
    static constexpr const char* kVolumeKey = "drillSoundVolume";
    static constexpr float kDefaultVolume = 0.7f;
    static constexpr float kMixerVolumeFactor = 0.8f;
    static constexpr int kPlayerPoolSize = 4;
    static constexpr float kKeyDownVolumeScale = 1.0f;
    static constexpr float kKeyUpVolumeScale = 0.5f;
    static constexpr std::chrono::seconds kIdleStopDelay{2};
    static constexpr std::chrono::milliseconds kKeyUpDelay{80};

    using Sample = std::shared_ptr<const PcmSample>;

    static std::shared_ptr<KeypressSoundEngine> create(Dependencies dependencies);
    ~KeypressSoundEngine();
    KeypressSoundEngine(const KeypressSoundEngine&) = delete;
    KeypressSoundEngine& operator=(const KeypressSoundEngine&) = delete;

    // The process's engine; `configureShared` comes first (the composition root).
    static void configureShared(Dependencies dependencies);
    static KeypressSoundEngine& shared();
    static bool hasShared();
    // Drops the process's engine (at quit, on the main thread).
    static void releaseShared();

    // Replaces the samples by those of the pack in `directory`. Stops what
    // plays; the device opens again with the next sound.
    void loadSoundPack(const SoundPackConfig& config, const std::filesystem::path& directory);

    // A key pressed on a typing screen: `key` is the typed text, normally one
    // character ("\r" for Return). Returns at once.
    void playKeyDown(std::string_view key);
    // A key released; reached through the key-release monitor, 80 ms late.
    void playKeyUp(std::string_view key);

    // Bracket the time a typing screen is visible: the device opens at once
    // and stays open until the last session ends.
    void beginLowLatencySession();
    void endLowLatencySession();

    // The settings. Each assignment is stored, even when the value does not change.
    bool isMuted() const { return isMuted_; }
    void setMuted(bool muted);
    float volume() const { return volume_; }
    void setVolume(float volume);  // clamped to [0, 1]

    bool supportsKeyUp() const { return supportsKeyUp_; }
    // After any observable change (settings, samples, the device's state).
    Signal<>& changed() { return changed_; }

    // The sound name of a key text: "space", "enter", "tab", "backspace",
    // "esc", or the text in lower case.
    static std::string soundKey(std::string_view key);

    // --- state, for the settings views and tests

    int currentPlayerIndex() const { return currentPlayerIndex_; }
    int lowLatencySessionCount() const { return lowLatencySessionCount_; }
    std::uint64_t audioGraphGeneration() const { return audioGraphGeneration_; }
    bool isAudioGraphRunning() const;
    bool isStartingAudioGraph() const { return audioGraphStartupTask_ != nullptr; }
    bool hasPendingColdStartPlayback() const { return pendingColdStartPlayback_.has_value(); }
    bool hasIdleStopScheduled() const { return idleStopTask_.has_value(); }
    const std::vector<Sample>& defaultDownBuffers() const { return defaultDownBuffers_; }
    const std::vector<Sample>& defaultUpBuffers() const { return defaultUpBuffers_; }
    const std::map<std::string, std::vector<Sample>>& keySpecificDown() const { return keySpecificDown_; }
    const std::map<std::string, std::vector<Sample>>& keySpecificUp() const { return keySpecificUp_; }
    // The running graph's mixer; null when none runs.
    KeypressMixer* mixer() const;

private:
    struct PendingPlayback {
        Sample buffer;
        float volumeScale = 1;
    };
    struct AudioGraph;
    struct AudioGraphStartup;
    struct StartupRequest;

    explicit KeypressSoundEngine(Dependencies dependencies);

    // Samples.
    std::optional<Sample> loadPCMBuffer(const std::filesystem::path& directory, const std::string& name);
    std::vector<Sample> loadSampleList(const std::filesystem::path& directory, const std::vector<std::string>& names);
    void logLoadedPack() const;

    // Playing.
    Sample pickSample(const std::vector<Sample>& samples);
    void play(const Sample& buffer, float volumeScale);
    void scheduleOnNextPlayer(const Sample& buffer, float volumeScale);
    double randomRate();

    // Timing.
    void scheduleIdleStop();
    void cancelIdleStop();
    void startWarmUp();
    void stopAudioGraph(bool releaseSamples, bool cancelIdleStop);

    // The audio graph's start-up and the cold start (separate file).
    void ensureAudioGraphRunning(std::function<void(bool)> done);
    void adoptAudioGraph(const std::shared_ptr<AudioGraphStartup>& startup, std::unique_ptr<AudioGraph> graph);
    void runColdStart(std::uint64_t generation);
    void finishColdStart(std::uint64_t generation, bool started);
    void discardAudioGraph(std::unique_ptr<AudioGraph> graph);
    static std::unique_ptr<AudioGraph> buildAudioGraph(AudioOutput& output, const StartupRequest& request);

    // The key-release monitor.
    void installKeyUpMonitor();
    void removeKeyUpMonitor();
    void handleKeyUpEvent(const std::string& characters);

    Preferences& preferences() const;

    Dependencies dependencies_;
    MainThreadExecutor& mainThread_;
    BootClock& clock_;

    std::unique_ptr<AudioGraph> graph_;  // the adopted graph: device and mixer
    int currentPlayerIndex_ = 0;         // the slot that plays the next sound
    std::optional<BootClock::Token> idleStopTask_;
    std::uint64_t idleStopSequence_ = 0;  // tells a cancelled idle stop from the current one
    std::shared_ptr<AudioGraphStartup> audioGraphStartupTask_;
    bool pendingColdStartPlaybackTask_ = false;
    std::optional<PendingPlayback> pendingColdStartPlayback_;  // the one sound held during a cold start
    std::uint64_t audioGraphGeneration_ = 0;                   // raised by every stop
    int lowLatencySessionCount_ = 0;
    std::vector<Sample> defaultDownBuffers_;
    std::map<std::string, std::vector<Sample>> keySpecificDown_;
    std::vector<Sample> defaultUpBuffers_;
    std::map<std::string, std::vector<Sample>> keySpecificUp_;
    bool keyUpMonitorInstalled_ = false;
    std::vector<BootClock::Token> pendingKeyUps_;  // the latest key-up delays, cancelled when the engine ends
    bool supportsKeyUp_ = false;
    bool isMuted_ = false;
    float volume_ = kDefaultVolume;
    bool startFailureLogged_ = false;  // a failed start-up is logged once until one succeeds

    Signal<> changed_;
    // The default device worker; last, so it is joined first, after the
    // destructor has handed it the graph to close.
    std::unique_ptr<SerialQueue> ownedDeviceQueue_;
};

}  // namespace tarnwick
