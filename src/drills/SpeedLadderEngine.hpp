#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillEngine.hpp"
#include "drills/DrillResult.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class WordList;

enum class SpeedLadderOutcome { allCompleted, accuracyFloorHit, manualExit };

// One finished word of a speed-ladder run.
struct SpeedLadderWordData {
    std::string word;
    double wpmAtWord = 0;
    double accuracy = 0;  // percent
    bool completed = false;  // false: it scrolled away
    double scrollSpeedPxPerSec = 0;
};

// A word to draw, at its position on screen.
struct VisibleWord {
    int id = 0;  // its index among the spawned words
    std::string word;
    double xPosition = 0;
    bool isCompleted = false;
    bool isCurrent = false;
};

// The speed-ladder drill: words scroll from right to left at a speed based on
// the user's typing speed; the user types each word and a space before it
// leaves the word area, and every completed word raises the speed by 3 %. The
// run ends on Escape or when the last five words average below 90 %. Times
// come from the injected monotonic clock (seconds). Main thread only;
// `changed` fires after each state change.
class SpeedLadderEngine {
public:
    static constexpr double kCharWidthPx = 28;
    static constexpr double kWordGapPx = 36;
    static constexpr double kWordAreaWidth = 820;
    static constexpr double kFirstWordX = 287;

    SpeedLadderEngine(const std::string& targetKey, const std::vector<std::string>& words, double wpm,
                      std::function<double()> now = {}, WordList* wordList = nullptr);
    SpeedLadderEngine(const SpeedLadderEngine&) = delete;
    SpeedLadderEngine& operator=(const SpeedLadderEngine&) = delete;

    // The words of the run: the given words holding the target letter, else
    // known words from the word lists, else a built-in row; never empty.
    static std::vector<std::string> selectSourceWords(const std::vector<std::string>& words,
                                                      const std::string& targetKey, WordList* wordList);

    void start();
    void stop() { running_ = false; }
    bool isRunning() const { return running_; }
    // Advances the scroll to `time` (the clock's seconds): spawns words, misses at most one.
    void tick(double time);
    void updateStartingWpm(double wpm);
    // Ends the run with `outcome` (the exit button); nothing once it has ended.
    void finish(SpeedLadderOutcome outcome) { complete(outcome); }
    void handleKey(const DrillKeyEvent& event);
    std::vector<VisibleWord> visibleWords() const;
    double sustainedWpm() const;
    DrillResult makeDrillResult(const DrillDiagnosis& diagnosis) const;

    const std::vector<std::string>& sourceWords() const { return sourceWords_; }
    double startingWpm() const { return startingWpm_; }
    int currentWordIndex() const { return currentWordIndex_; }
    int currentCharIndex() const { return currentCharIndex_; }
    const std::vector<CharState>& charStates() const { return charStates_; }
    double liveWpm() const { return liveWpm_; }
    double liveAccuracy() const { return liveAccuracy_; }
    bool isComplete() const { return isComplete_; }
    SpeedLadderOutcome completionOutcome() const { return completionOutcome_; }
    double scrollSpeedPxPerSec() const { return scrollSpeedPxPerSec_; }
    double scrollDistance() const { return scrollDistance_; }
    const std::vector<std::string>& spawnedWords() const { return spawnedWords_; }
    const std::set<int>& completedWordIndices() const { return completedWordIndices_; }
    const std::vector<SpeedLadderWordData>& perWordData() const { return perWordData_; }
    // Per-cent accuracy of each finished word, oldest first.
    const std::vector<double>& rollingAccuracies() const { return rollingAccuracies_; }
    const std::vector<DrillKeystroke>& keystrokeLog() const { return keystrokeLog_; }
    int totalCorrect() const { return totalCorrect_; }
    int totalTyped() const { return totalTyped_; }
    // The current word's characters.
    std::vector<std::string> currentWordCharacters() const;

    std::function<void()> onComplete;
    std::function<void()> onEscape;
    std::function<void(bool correct, const std::string& typed)> onKeystroke;

    Signal<> changed;

private:
    double baseSpeed() const { return startingWpm_ * 5 / 60 * kCharWidthPx; }
    double currentSpeed() const;
    void spawnWords();
    void loadWord(int index);
    void finishWord(bool completed);
    void updateLiveStats(double at);
    void speedUp();
    void complete(SpeedLadderOutcome outcome);
    double wordWidth(const std::string& word) const;

    std::function<double()> now_;
    std::vector<std::string> sourceWords_;
    double startingWpm_ = 0;
    int currentWordIndex_ = 0;
    int currentCharIndex_ = 0;
    std::vector<CharState> charStates_;
    double liveWpm_ = 0;
    double liveAccuracy_ = 100;
    bool isComplete_ = false;
    SpeedLadderOutcome completionOutcome_ = SpeedLadderOutcome::allCompleted;
    double scrollSpeedPxPerSec_ = 0;
    double nextWordX_ = 0;
    std::vector<double> spawnedPositions_;
    std::vector<std::string> spawnedWords_;
    std::set<int> completedWordIndices_;
    double scrollDistance_ = 0;
    std::vector<double> rollingAccuracies_;
    std::vector<SpeedLadderWordData> perWordData_;
    std::vector<DrillKeystroke> keystrokeLog_;
    double scrollStartTime_ = 0;
    double scrollStartOffset_ = 0;
    std::optional<double> drillStartTime_;
    int totalCorrect_ = 0;
    int totalTyped_ = 0;
    int currentWordCorrect_ = 0;
    int currentWordTyped_ = 0;
    double activeTypingSeconds_ = 0;
    std::optional<double> lastKeystrokeTime_;
    bool running_ = false;
};

}  // namespace tarnwick
