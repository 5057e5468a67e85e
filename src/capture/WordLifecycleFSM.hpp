#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/ClassificationPipelineHandle.hpp"
#include "capture/KeystrokeEvent.hpp"
#include "capture/WordAttempt.hpp"
#include "capture/WordResult.hpp"
#include "shared/Signal.hpp"
#include "shared/UUID.hpp"

namespace tarnwick {

enum class WordState {
    idle,       // no word in progress
    composing,  // a word is being typed
    selecting,  // Shift+arrow extended a selection while composing
};

// Turns captured key events into word results: where a word starts and ends,
// every keystroke that went into it, its corrections, and whether it arrived
// too fast to be typed by hand. Owns the word-session id.
//
// Not thread-safe: the capture processor calls it on its one serial queue, and
// results are published synchronously on that queue, in order.
class WordLifecycleFSM {
public:
    // Words are cut at this many characters.
    static constexpr std::size_t kMaximumWordLength = 50;
    // Four keystrokes within less than this many milliseconds mark an autocompletion.
    static constexpr double kFastInputWindowMs = 50.0;
    // A gap between keystrokes longer than this is a hesitation.
    static constexpr double kHesitationThresholdMs = 200.0;

    WordLifecycleFSM();
    WordLifecycleFSM(const WordLifecycleFSM&) = delete;
    WordLifecycleFSM& operator=(const WordLifecycleFSM&) = delete;

    // The only entry for key events; publishes at most one result.
    void process(const KeystrokeEvent& event);
    // Drops the attempt in progress without publishing; the discarding flag stays.
    void reset();
    // Starts a new word session and asks the pipeline to flush the old one. The
    // attempt in progress keeps the session it started with.
    void rotateSession();

    // While set, every key is dropped until a word boundary or an arrow key.
    bool isDiscardingUntilBoundary() const { return isDiscardingUntilBoundary_; }
    void setDiscardingUntilBoundary(bool discarding) { isDiscardingUntilBoundary_ = discarding; }

    void setPipelineHandle(ClassificationPipelineHandle handle) { pipelineHandle_ = std::move(handle); }

    // Subscribers run inline, on the caller's thread, in publication order.
    Signal<WordResult>& wordResultPublisher() { return wordResultPublisher_; }

    WordState state() const { return state_; }
    const WordAttempt& currentAttempt() const { return currentAttempt_; }
    const UUID& sessionId() const { return sessionId_; }

    // Positions where the first attempt and the final word differ, over the
    // shorter of the two.
    struct CharacterMismatches {
        std::vector<int> positions;
        std::vector<std::string> typed;     // from originalBuffer
        std::vector<std::string> intended;  // from currentBuffer
        bool operator==(const CharacterMismatches&) const = default;
    };
    static CharacterMismatches characterMismatches(const WordAttempt& attempt);

    // (keystroke index, whole milliseconds since the previous keystroke) for
    // each gap longer than the hesitation threshold.
    static std::vector<std::pair<int, int>> hesitationPauses(const WordAttempt& attempt);

    // Character classes of key events.
    static bool isWordCharacter(const std::optional<std::string>& character);
    static bool isWordBoundary(const KeystrokeEvent& event);
    static bool isArrowKey(std::uint16_t keycode);

private:
    void clearAttempt();
    void startAttempt(const std::string& character, const KeystrokeEvent& event);
    void appendCharacter(const std::string& character, const KeystrokeEvent& event);
    void handleBackspace(const KeystrokeEvent& event);
    void commitWord();
    void applyFastInputTest();
    void processComposing(const KeystrokeEvent& event);
    void processSelecting(const KeystrokeEvent& event);
    void snapshotOriginal();
    void publish(WordResult result);

    WordState state_ = WordState::idle;
    WordAttempt currentAttempt_;
    bool hasSnapshotted_ = false;  // originalBuffer taken for the current attempt
    bool isDiscardingUntilBoundary_ = false;
    UUID sessionId_ = UUID::random();
    std::optional<ClassificationPipelineHandle> pipelineHandle_;
    Signal<WordResult> wordResultPublisher_;
};

}  // namespace tarnwick
