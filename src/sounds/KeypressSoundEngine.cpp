#include "sounds/KeypressSoundEngine.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "diagnostics/AppLog.hpp"
#include "platform/KeyReleaseMonitor.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "shared/SerialQueue.hpp"
#include "shared/UnicodeText.hpp"
#include "sounds/KeypressAudioGraph.hpp"
#include "sounds/KeypressMixer.hpp"

namespace tarnwick {

namespace {

// The sound names a pack's table is read for, in loading order.
constexpr std::array<std::string_view, 7> kKeySoundNames{"space", "enter", "backspace", "tab", "shift", "esc", "del"};

// The rate varies by up to 3 % either way: 1 + (-0.03 + 0.06 u / 2^24), u in [0, 2^24].
constexpr std::uint64_t kRateSteps = std::uint64_t{1} << 24;
constexpr double kRateSpread = 0.03;

std::mutex& sharedEngineMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<KeypressSoundEngine>& sharedEngineSlot() {
    static std::shared_ptr<KeypressSoundEngine> engine;
    return engine;
}

// A listed file name must stay inside its pack folder.
bool isPlainRelativeName(const std::filesystem::path& name) {
    if (name.empty() || name.is_absolute() || name.has_root_name()) return false;
    return std::none_of(name.begin(), name.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

}  // namespace

std::shared_ptr<KeypressSoundEngine> KeypressSoundEngine::create(Dependencies dependencies) {
    if (!dependencies.output) throw std::invalid_argument("KeypressSoundEngine needs an audio output");
    return std::shared_ptr<KeypressSoundEngine>(new KeypressSoundEngine(std::move(dependencies)));
}

KeypressSoundEngine::KeypressSoundEngine(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      mainThread_(dependencies_.mainThread ? *dependencies_.mainThread : MainThreadExecutor::current()),
      clock_(dependencies_.clock ? *dependencies_.clock : BootClock::system()) {
    if (!dependencies_.random) dependencies_.random = systemRandom64;
    if (!dependencies_.deviceWork) {
        ownedDeviceQueue_ = std::make_unique<SerialQueue>("Tarnwick.audio");
        dependencies_.deviceWork = [queue = ownedDeviceQueue_.get()](std::function<void()> work) {
            queue->async(std::move(work));
        };
    }
    Preferences& settings = preferences();
    isMuted_ = settings.boolean(kMutedKey);
    // Only a missing value means "never set": a stored 0 is a user who
    // silenced the sounds. A value out of range is read clamped, not rewritten.
    if (settings.hasStoredValue(kVolumeKey)) {
        const double stored = settings.real(kVolumeKey);
        volume_ = std::isfinite(stored) ? static_cast<float>(std::clamp(stored, 0.0, 1.0)) : kDefaultVolume;
    }
}

KeypressSoundEngine::~KeypressSoundEngine() {
    cancelIdleStop();
    for (BootClock::Token token : pendingKeyUps_) clock_.cancel(token);
    removeKeyUpMonitor();
    if (graph_) discardAudioGraph(std::move(graph_));
}

void KeypressSoundEngine::configureShared(Dependencies dependencies) {
    auto engine = create(std::move(dependencies));
    std::lock_guard lock(sharedEngineMutex());
    sharedEngineSlot() = std::move(engine);
}

KeypressSoundEngine& KeypressSoundEngine::shared() {
    std::lock_guard lock(sharedEngineMutex());
    if (!sharedEngineSlot()) throw std::logic_error("KeypressSoundEngine::shared() before configureShared");
    return *sharedEngineSlot();
}

bool KeypressSoundEngine::hasShared() {
    std::lock_guard lock(sharedEngineMutex());
    return sharedEngineSlot() != nullptr;
}

void KeypressSoundEngine::releaseShared() {
    std::shared_ptr<KeypressSoundEngine> engine;
    {
        std::lock_guard lock(sharedEngineMutex());
        engine = std::move(sharedEngineSlot());
    }
}

Preferences& KeypressSoundEngine::preferences() const {
    return dependencies_.preferences ? *dependencies_.preferences : Preferences::standard();
}

// --- samples

std::optional<KeypressSoundEngine::Sample> KeypressSoundEngine::loadPCMBuffer(const std::filesystem::path& directory,
                                                                              const std::string& name) {
    try {
        const std::filesystem::path relative(name);
        if (!isPlainRelativeName(relative)) throw SampleFileError("the sample name leaves the pack folder");
        PcmSample sample = loadWavFile(directory / relative);
        // The graph plays in the format of the first default key-down sample;
        // every later sample is converted to it here, never while typing.
        if (!defaultDownBuffers_.empty()) sample = convertSample(sample, defaultDownBuffers_.front()->format);
        if (sample.frameCount() == 0) return std::nullopt;  // nothing to hold: skipped without an event
        return std::make_shared<const PcmSample>(std::move(sample));
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::keypressSoundEngineKeypresssoundengineFailedToLoad, {}, error);
        return std::nullopt;
    }
}

std::vector<KeypressSoundEngine::Sample> KeypressSoundEngine::loadSampleList(const std::filesystem::path& directory,
                                                                             const std::vector<std::string>& names) {
    std::vector<Sample> samples;
    for (const std::string& name : names) {
        if (auto sample = loadPCMBuffer(directory, name)) samples.push_back(std::move(*sample));
    }
    return samples;
}

void KeypressSoundEngine::loadSoundPack(const SoundPackConfig& config, const std::filesystem::path& directory) {
    stopAudioGraph(true, true);

    const auto defaultEntry = config.sounds.find("default");
    if (defaultEntry != config.sounds.end()) {
        defaultDownBuffers_ = loadSampleList(directory, defaultEntry->second.down);
        defaultUpBuffers_ = loadSampleList(directory, defaultEntry->second.up);
    }
    supportsKeyUp_ = config.metadata.supportsKeyUp && !defaultUpBuffers_.empty();
    for (std::string_view name : kKeySoundNames) {
        const auto entry = config.sounds.find(std::string(name));
        if (entry == config.sounds.end()) continue;
        if (auto down = loadSampleList(directory, entry->second.down); !down.empty()) {
            keySpecificDown_[std::string(name)] = std::move(down);
        }
        if (auto up = loadSampleList(directory, entry->second.up); !up.empty()) {
            keySpecificUp_[std::string(name)] = std::move(up);
        }
    }
    changed_.emit();

    if (defaultDownBuffers_.empty()) {
        AppLog::error(AppLog::EventID::keypressSoundEngineKeypresssoundengineNoBuffersLoadedFromPack);
        return;
    }
    logLoadedPack();
}

void KeypressSoundEngine::logLoadedPack() const {
    using Field = AppLog::Field;
    using Key = AppLog::FieldKey;
    AppLog::info(AppLog::EventID::keypressSoundEngineKeypresssoundenginePreloadedPackDefaultDownUpSpecialKeysKeyupFormat,
                 {Field::integer(Key::defaultSoundCount, static_cast<std::int64_t>(defaultDownBuffers_.size())),
                  Field::integer(Key::upSoundCount, static_cast<std::int64_t>(defaultUpBuffers_.size())),
                  Field::integer(Key::specialKeyCount, static_cast<std::int64_t>(keySpecificDown_.size())),
                  Field::boolean(Key::supportsKeyUp, supportsKeyUp_)});
}

// --- playing

std::string KeypressSoundEngine::soundKey(std::string_view key) {
    if (key == " ") return "space";
    if (key == "\n" || key == "\r") return "enter";
    if (key == "\t") return "tab";
    if (key == "\b" || key == "\x7f") return "backspace";
    if (key == "\x1b") return "esc";
    return text::lowercased(key);
}

KeypressSoundEngine::Sample KeypressSoundEngine::pickSample(const std::vector<Sample>& samples) {
    return samples[randomIndex(samples.size(), dependencies_.random)];
}

void KeypressSoundEngine::playKeyDown(std::string_view key) {
    if (isMuted_ || defaultDownBuffers_.empty()) return;
    const auto specific = keySpecificDown_.find(soundKey(key));
    const bool hasSpecific = specific != keySpecificDown_.end() && !specific->second.empty();
    play(pickSample(hasSpecific ? specific->second : defaultDownBuffers_), kKeyDownVolumeScale);
}

void KeypressSoundEngine::playKeyUp(std::string_view key) {
    if (isMuted_ || !supportsKeyUp_) return;
    const auto specific = keySpecificUp_.find(soundKey(key));
    if (specific != keySpecificUp_.end() && !specific->second.empty()) {
        play(pickSample(specific->second), kKeyUpVolumeScale);
    } else if (!defaultUpBuffers_.empty()) {
        play(pickSample(defaultUpBuffers_), kKeyUpVolumeScale);
    }
}

bool KeypressSoundEngine::isAudioGraphRunning() const { return graph_ && graph_->isRunning(); }

KeypressMixer* KeypressSoundEngine::mixer() const { return graph_ ? graph_->mixer.get() : nullptr; }

void KeypressSoundEngine::play(const Sample& buffer, float volumeScale) {
    if (isAudioGraphRunning()) {
        scheduleOnNextPlayer(buffer, volumeScale);
        return;
    }
    if (pendingColdStartPlayback_) return;  // one sound is held already: this one is dropped
    pendingColdStartPlayback_ = PendingPlayback{buffer, volumeScale};
    pendingColdStartPlaybackTask_ = true;
    mainThread_.post([weak = weak_from_this(), generation = audioGraphGeneration_] {
        if (auto self = weak.lock()) self->runColdStart(generation);
    });
}

double KeypressSoundEngine::randomRate() {
    const auto u = static_cast<double>(randomIndex(kRateSteps + 1, dependencies_.random));
    return 1.0 + (-kRateSpread + 2 * kRateSpread * u / static_cast<double>(kRateSteps));
}

void KeypressSoundEngine::scheduleOnNextPlayer(const Sample& buffer, float volumeScale) {
    const int slot = currentPlayerIndex_;
    currentPlayerIndex_ = (slot + 1) % kPlayerPoolSize;
    graph_->mixer->schedule(slot, buffer, randomRate(), volumeScale);
    scheduleIdleStop();
}

// --- timing

void KeypressSoundEngine::cancelIdleStop() {
    if (idleStopTask_) clock_.cancel(*idleStopTask_);
    idleStopTask_.reset();
}

void KeypressSoundEngine::scheduleIdleStop() {
    if (lowLatencySessionCount_ != 0) return;
    cancelIdleStop();
    const std::uint64_t sequence = ++idleStopSequence_;
    const auto deadline = clock_.now() + std::chrono::duration_cast<BootClock::Duration>(kIdleStopDelay);
    idleStopTask_ = clock_.scheduleAt(deadline, [weak = weak_from_this(), sequence, &main = mainThread_] {
        main.post([weak, sequence] {
            auto self = weak.lock();
            // A cancelled stop that was already on its way ends here.
            if (!self || !self->idleStopTask_ || self->idleStopSequence_ != sequence) return;
            self->stopAudioGraph(false, false);
        });
    });
}

void KeypressSoundEngine::startWarmUp() {
    mainThread_.post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->ensureAudioGraphRunning([](bool) {});
    });
}

void KeypressSoundEngine::beginLowLatencySession() {
    ++lowLatencySessionCount_;
    cancelIdleStop();
    if (!isMuted_ && !defaultDownBuffers_.empty()) startWarmUp();
    changed_.emit();
}

void KeypressSoundEngine::endLowLatencySession() {
    if (lowLatencySessionCount_ >= 1) --lowLatencySessionCount_;
    if (lowLatencySessionCount_ == 0) scheduleIdleStop();
    changed_.emit();
}

void KeypressSoundEngine::stopAudioGraph(bool releaseSamples, bool cancelIdleStopToo) {
    ++audioGraphGeneration_;
    pendingColdStartPlaybackTask_ = false;
    pendingColdStartPlayback_.reset();
    audioGraphStartupTask_.reset();
    if (cancelIdleStopToo) {
        cancelIdleStop();
    } else {
        idleStopTask_.reset();
    }
    removeKeyUpMonitor();
    if (graph_) discardAudioGraph(std::move(graph_));
    currentPlayerIndex_ = 0;
    if (releaseSamples) {
        defaultDownBuffers_.clear();
        defaultUpBuffers_.clear();
        keySpecificDown_.clear();
        keySpecificUp_.clear();
        supportsKeyUp_ = false;
    }
    changed_.emit();
}

// --- settings

void KeypressSoundEngine::setMuted(bool muted) {
    isMuted_ = muted;
    preferences().set(kMutedKey, muted);
    if (muted) {
        stopAudioGraph(false, true);
    } else if (lowLatencySessionCount_ >= 1) {
        startWarmUp();
    }
    changed_.emit();
}

void KeypressSoundEngine::setVolume(float volume) {
    const float clamped = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    volume_ = clamped;
    preferences().set(kVolumeKey, clamped);
    if (graph_) graph_->mixer->setMasterVolume(clamped * kMixerVolumeFactor);
    changed_.emit();
}

// --- the key-release monitor

void KeypressSoundEngine::installKeyUpMonitor() {
    if (keyUpMonitorInstalled_ || !dependencies_.keyReleaseMonitor) return;
    dependencies_.keyReleaseMonitor->install([weak = weak_from_this()](const std::string& characters) {
        if (auto self = weak.lock()) self->handleKeyUpEvent(characters);
    });
    keyUpMonitorInstalled_ = true;
}

void KeypressSoundEngine::removeKeyUpMonitor() {
    if (!keyUpMonitorInstalled_) return;
    dependencies_.keyReleaseMonitor->remove();
    keyUpMonitorInstalled_ = false;
}

void KeypressSoundEngine::handleKeyUpEvent(const std::string& characters) {
    if (characters.empty()) return;
    const auto deadline = clock_.now() + std::chrono::duration_cast<BootClock::Duration>(kKeyUpDelay);
    // Weak on the clock's thread: the engine must never end there.
    const BootClock::Token token = clock_.scheduleAt(
        deadline, [weak = weak_from_this(), key = text::prefixCharacters(characters, 1), &main = mainThread_] {
            main.post([weak, key] {
                if (auto self = weak.lock()) self->playKeyUp(key);
            });
        });
    // Only the last few can still be pending; the rest have fallen due.
    pendingKeyUps_.push_back(token);
    if (pendingKeyUps_.size() > 16) pendingKeyUps_.erase(pendingKeyUps_.begin());
}

}  // namespace tarnwick
