#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/Signal.hpp"
#include "words/KeystrokeReplayStep.hpp"

namespace tarnwick {

// The state machine of the replay strip: re-types the steps one by one at
// their recorded pace (each pause capped at 300 ms), shows a backspace by
// marking the last character as being erased for 120 ms and then removing it,
// and settles the colours 300 ms after the last step. A new start or a stop
// makes the running playback stale; a stale playback never writes again.
// Main thread only; create it with `create`.
class KeystrokeReplayPlayback : public std::enable_shared_from_this<KeystrokeReplayPlayback> {
public:
    // How a shown character is drawn: typed during playback, highlighted
    // (during and after), being erased, or ordinary once playback finished.
    enum class CharRole { typed, highlighted, erasing, settled };
    struct DisplayChar {
        std::string character;
        CharRole role = CharRole::typed;
        bool highlighted = false;
        bool operator==(const DisplayChar&) const = default;
    };
    // Calls `done` on the main thread once `ms` milliseconds have passed.
    using Schedule = std::function<void(std::uint64_t ms, std::function<void()> done)>;

    static std::shared_ptr<KeystrokeReplayPlayback> create(std::vector<KeystrokeReplayStep> steps, Schedule schedule);

    // Clears the line and plays the steps from the first.
    void startReplay();
    // Makes the running playback stale; the shown line and the flag stay.
    void stopReplay();

    const std::vector<KeystrokeReplayStep>& steps() const { return steps_; }
    const std::vector<DisplayChar>& displayedChars() const { return displayedChars_; }
    bool isPlaying() const { return isPlaying_; }
    std::uint64_t replayGeneration() const { return replayGeneration_; }

    // Emitted after the shown characters or the flag changed.
    Signal<> changed;

    static constexpr std::uint64_t kMaxPauseMs = 300;
    static constexpr std::uint64_t kEraseMs = 120;
    static constexpr std::uint64_t kSettleMs = 300;

private:
    struct Playback {
        std::uint64_t generation = 0;
        std::vector<KeystrokeReplayStep> steps;
        bool cancelled = false;
    };

    KeystrokeReplayPlayback(std::vector<KeystrokeReplayStep> steps, Schedule schedule);
    bool isCurrent(const Playback& playback) const {
        return !playback.cancelled && playback.generation == replayGeneration_;
    }
    // Plays from step `index`, showing that step without its pause when `paused` is true.
    void play(const std::shared_ptr<Playback>& playback, std::size_t index, bool paused);
    void erase(const std::shared_ptr<Playback>& playback, std::size_t index);
    void finish(const std::shared_ptr<Playback>& playback);
    void after(std::uint64_t ms, const std::shared_ptr<Playback>& playback,
               std::function<void(KeystrokeReplayPlayback&)> then);

    std::vector<KeystrokeReplayStep> steps_;
    Schedule schedule_;
    std::vector<DisplayChar> displayedChars_;
    bool isPlaying_ = false;
    std::shared_ptr<Playback> animationTask_;
    std::uint64_t replayGeneration_ = 0;
};

}  // namespace tarnwick
