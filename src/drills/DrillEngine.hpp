#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

// One key-down as the drill sees it: the engine key code and the text the
// keyboard layout produced with the modifiers held (empty for a dead key).
struct DrillKeyEvent {
    int keycode = 0;
    std::string text;
};

// Engine key codes the drill treats specially.
inline constexpr int kDrillEscapeKeyCode = 53;
inline constexpr int kDrillBackspaceKeyCode = 51;

// Timers for the drill engines. The program gives Qt timers; tests fire them by hand.
class DrillTimerScheduler {
public:
    virtual ~DrillTimerScheduler() = default;
    // Calls `fire` after `seconds`, again every `seconds` when `repeating`,
    // until the returned handle is dropped.
    virtual std::shared_ptr<void> schedule(double seconds, bool repeating, std::function<void()> fire) = 0;
};

// The word record of `characters` (spaces allowed) typed with `keystrokes`,
// whose first character sits at drill-wide `textOffset`; none for a word
// without non-space characters or without keys.
std::optional<DrillWordResult> makeDrillWordResult(const std::vector<std::string>& characters,
                                                   const std::vector<DrillKeystroke>& keystrokes, int textOffset);

// The typing engine of the classic, contrast, finger-reach, flash-card and
// gauntlet screens. It scores every key of a running drill against the loaded
// text (the whole text in full-text mode, one word at a time otherwise),
// banks a word record for each finished word and builds the drill's result.
// Characters are user-perceived characters. Times come from the injected
// monotonic clock. Main thread only; `changed` fires after each state change.
class DrillEngine {
public:
    DrillEngine(DrillDiagnosis diagnosis, bool allowCorrections, std::function<double()> now = {},
                DrillTimerScheduler* timers = nullptr);
    DrillEngine(const DrillEngine&) = delete;
    DrillEngine& operator=(const DrillEngine&) = delete;

    // Starts taking keys and blinking the caret; does nothing while running.
    void start();
    // Stops taking keys and both timers; keeps all other state.
    void stop();
    bool isRunning() const { return running_; }

    void loadFullText(std::string_view text);
    // Banks the loaded word and loads `characters` (one word, a trailing space allowed).
    void loadNextWord(std::string_view word);
    std::optional<DrillWordResult> currentWordResult() const;
    // Full-text mode: banks the word in progress, if any.
    void recordPartialWord();

    // Every key-down of the application while the drill runs comes here.
    void handleDrillKeyEvent(const DrillKeyEvent& event);

    // Stops the drill and builds its result; `drillText` is the whole text the screen was given.
    DrillResult finish(DrillCompletionReason reason, const std::string& drillText,
                       std::optional<int> phaseTransitionWord = std::nullopt,
                       std::optional<double> accuracyPhaseAccuracy = std::nullopt,
                       std::optional<double> speedPhaseWpm = std::nullopt);
    std::optional<std::map<std::string, double>> makeWordAccuracies() const;
    std::vector<KeyErrorEntry> makeKeyErrors() const;

    // The timer bodies (the scheduler calls them).
    void cursorTick();
    void wpmTick();

    const DrillDiagnosis& diagnosis() const { return diagnosis_; }
    bool allowCorrections() const { return allowCorrections_; }
    const std::vector<std::string>& characters() const { return characters_; }
    const std::vector<CharState>& charStates() const { return charStates_; }
    int characterLayoutVersion() const { return characterLayoutVersion_; }
    int currentIndex() const { return currentIndex_; }
    bool cursorVisible() const { return cursorVisible_; }
    double shakeOffset() const { return shakeOffset_; }
    bool showErrorBorder() const { return showErrorBorder_; }
    int totalTyped() const { return totalTyped_; }
    int correctCount() const { return correctCount_; }
    int errorCount() const { return errorCount_; }
    const std::vector<int>& errorPositions() const { return errorPositions_; }
    double liveWpm() const { return liveWpm_; }
    double liveAccuracy() const { return liveAccuracy_; }
    int elapsedSeconds() const { return elapsedSeconds_; }
    bool isComplete() const { return isComplete_; }
    bool isFullTextMode() const { return isFullTextMode_; }
    const std::vector<DrillKeystroke>& keystrokeLog() const { return keystrokeLog_; }
    const std::vector<double>& cadenceTimestamps() const { return cadenceTimestamps_; }
    const std::vector<DrillWordResult>& accumulatedWordResults() const { return accumulatedWordResults_; }
    std::optional<double> startTime() const { return startTime_; }
    std::size_t pendingKeyCount() const { return pendingKeyEvents_.size(); }

    std::function<void()> onBufferExhausted;
    std::function<void(bool correct, const std::string& typed)> onKeystroke;
    std::function<void()> onEscape;
    std::function<void()> onTimerTick;

    Signal<> changed;

private:
    void scoreDrillKeystroke(const DrillKeyEvent& event);
    void handleBackspace();
    void replaceCharacters(std::vector<std::string> characters);
    void resetCaretBlink();
    void startCursorTimer();
    void startWpmTimer();
    void startShake();
    void bankFullTextWord(int spaceIndex);
    void updateLiveAccuracy();
    double now() const;
    void notify() { changed.emit(); }

    DrillDiagnosis diagnosis_;
    bool allowCorrections_;
    std::function<double()> now_;
    DrillTimerScheduler* timers_;

    std::vector<std::string> characters_;
    std::vector<CharState> charStates_;
    int characterLayoutVersion_ = 0;
    int currentIndex_ = 0;
    bool cursorVisible_ = true;
    double shakeOffset_ = 0;
    bool showErrorBorder_ = false;
    int totalTyped_ = 0;
    int correctCount_ = 0;
    int errorCount_ = 0;
    std::vector<int> errorPositions_;
    double liveWpm_ = 0;
    double liveAccuracy_ = 100;
    int elapsedSeconds_ = 0;
    bool isComplete_ = false;
    std::vector<DrillKeystroke> keystrokeLog_;
    std::vector<double> cadenceTimestamps_;
    std::vector<DrillWordResult> accumulatedWordResults_;
    std::optional<double> startTime_;

    bool running_ = false;
    std::shared_ptr<void> cursorTimer_;
    std::shared_ptr<void> wpmTimer_;
    std::shared_ptr<void> shakeTimer_;
    std::vector<DrillKeyEvent> pendingKeyEvents_;
    bool separatorOpen_ = false;  // a word without a trailing space was just finished
    // The last key was wrong and the caret stayed on it: the Backspace a user
    // presses out of habit there would otherwise take back the right letter before.
    bool errorHoldsCaret_ = false;
    int globalCharOffset_ = 0;
    std::vector<DrillKeystroke> currentWordKeystrokeLog_;
    double lastCursorResetTime_ = 0;
    bool isFullTextMode_ = false;
    int currentWordStartOffset_ = 0;
    int currentWordKeystrokeStartIndex_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // timer bodies hold it weakly
};

}  // namespace tarnwick
