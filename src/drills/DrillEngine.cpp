#include "drills/DrillEngine.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "models/ConsistencyStatistics.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr double kCaretInterval = 0.5;
constexpr double kCaretSolidAfterKey = 0.45;
constexpr double kWpmInterval = 0.5;
constexpr double kShakeOffset = 3;
constexpr double kShakeDuration = 0.3;

template <typename T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace

std::optional<DrillWordResult> makeDrillWordResult(const std::vector<std::string>& characters,
                                                   const std::vector<DrillKeystroke>& keystrokes, int textOffset) {
    DrillWordResult result;
    for (const auto& character : characters) {
        if (character != " ") result.word += character;
    }
    if (result.word.empty() || keystrokes.empty()) return std::nullopt;

    std::map<int, std::string> typed;
    double earliest = keystrokes.front().timestamp;
    double latest = earliest;
    for (const auto& key : keystrokes) {
        typed.try_emplace(key.expectedIndex, key.typedCharacter);
        earliest = std::min(earliest, key.timestamp);
        latest = std::max(latest, key.timestamp);
    }
    int keys = 0;
    int correct = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string& intended = characters[i];
        if (intended == " ") continue;
        const auto found = typed.find(textOffset + static_cast<int>(i));
        const std::string& first = found != typed.end() ? found->second : intended;
        result.firstAttempt += first;
        result.intendedKeys.push_back(intended);
        ++keys;
        if (first != intended) {
            result.errorKeys.push_back(first);
        } else {
            ++correct;
        }
    }
    result.accuracy = 100.0 * correct / keys;
    result.durationMs = std::max(1, static_cast<int>((latest - earliest) * 1000.0));
    result.keystrokes = keystrokes;
    return result;
}

DrillEngine::DrillEngine(DrillDiagnosis diagnosis, bool allowCorrections, std::function<double()> now,
                         DrillTimerScheduler* timers)
    : diagnosis_(std::move(diagnosis)),
      allowCorrections_(allowCorrections),
      now_(now ? std::move(now) : std::function<double()>(&MonotonicClock::nowSeconds)),
      timers_(timers) {
    lastCursorResetTime_ = now_();
}

double DrillEngine::now() const { return now_(); }

void DrillEngine::start() {
    if (running_) return;
    running_ = true;
    lastCursorResetTime_ = now();
    assign(cursorVisible_, true);
    startCursorTimer();
    notify();
}

void DrillEngine::stop() {
    running_ = false;
    cursorTimer_.reset();
    wpmTimer_.reset();
}

void DrillEngine::replaceCharacters(std::vector<std::string> characters) {
    charStates_.assign(characters.size(), CharState::pending);
    characters_ = std::move(characters);
    ++characterLayoutVersion_;
}

void DrillEngine::loadFullText(std::string_view text) {
    auto characters = text::characters(text);
    if (characters.empty()) return;
    replaceCharacters(std::move(characters));
    currentIndex_ = 0;
    errorHoldsCaret_ = false;
    globalCharOffset_ = 0;
    isFullTextMode_ = true;
    currentWordStartOffset_ = 0;
    currentWordKeystrokeStartIndex_ = 0;
    notify();
}

void DrillEngine::loadNextWord(std::string_view word) {
    if (!characters_.empty()) {
        if (auto record = currentWordResult()) accumulatedWordResults_.push_back(std::move(*record));
        globalCharOffset_ += static_cast<int>(characters_.size()) + (characters_.back() == " " ? 0 : 1);
    }
    auto characters = text::characters(word);
    if (characters.empty()) {
        notify();
        return;
    }
    replaceCharacters(std::move(characters));
    currentIndex_ = 0;
    errorHoldsCaret_ = false;
    showErrorBorder_ = false;
    shakeOffset_ = 0;
    currentWordKeystrokeLog_.clear();
    notify();
    auto pending = std::exchange(pendingKeyEvents_, {});
    for (const auto& event : pending) {
        if (isComplete_) break;
        scoreDrillKeystroke(event);
    }
}

std::optional<DrillWordResult> DrillEngine::currentWordResult() const {
    // Only the characters the caret passed: an abandoned word never reads as typed in full.
    const auto passed = std::min<std::size_t>(static_cast<std::size_t>(currentIndex_), characters_.size());
    const std::vector<std::string> typedPart(characters_.begin(), characters_.begin() + static_cast<long>(passed));
    return makeDrillWordResult(typedPart, currentWordKeystrokeLog_, globalCharOffset_);
}

void DrillEngine::recordPartialWord() {
    if (currentWordStartOffset_ >= currentIndex_) return;
    const int end = std::min(currentIndex_, static_cast<int>(characters_.size()));
    const std::vector<std::string> part(characters_.begin() + currentWordStartOffset_, characters_.begin() + end);
    if (std::all_of(part.begin(), part.end(), [](const std::string& c) { return c == " "; })) return;
    const std::vector<DrillKeystroke> keys(keystrokeLog_.begin() + currentWordKeystrokeStartIndex_, keystrokeLog_.end());
    if (auto record = makeDrillWordResult(part, keys, currentWordStartOffset_)) {
        accumulatedWordResults_.push_back(std::move(*record));
        notify();
    }
}

void DrillEngine::handleDrillKeyEvent(const DrillKeyEvent& event) {
    if (event.keycode == kDrillEscapeKeyCode) {
        if (onEscape) onEscape();
        return;
    }
    if (isComplete_) return;
    // One word at a time, the Space typed after a finished word only ends it,
    // out of habit: it is no key of the next word.
    if (separatorOpen_ && event.text == " ") {
        separatorOpen_ = false;
        return;
    }
    if (!event.text.empty() && event.keycode != kDrillBackspaceKeyCode) separatorOpen_ = false;
    if (!characters_.empty() && currentIndex_ < static_cast<int>(characters_.size())) {
        scoreDrillKeystroke(event);
    } else {
        pendingKeyEvents_.push_back(event);
    }
}

void DrillEngine::scoreDrillKeystroke(const DrillKeyEvent& event) {
    if (currentIndex_ >= static_cast<int>(characters_.size())) return;
    if (event.keycode == kDrillBackspaceKeyCode) {
        if (allowCorrections_) handleBackspace();
        return;
    }
    if (event.text.empty()) return;
    const std::string typed = text::characters(event.text).front();
    const double at = now();
    if (!startTime_) {
        startTime_ = at;
        startWpmTimer();
    }
    const int i = currentIndex_;
    const std::string expected = characters_[static_cast<std::size_t>(i)];
    ++totalTyped_;
    const bool correct = typed == expected;
    if (correct) {
        charStates_[static_cast<std::size_t>(i)] = CharState::correct;
        ++correctCount_;
        currentIndex_ = i + 1;
        showErrorBorder_ = false;
        errorHoldsCaret_ = false;
    } else {
        charStates_[static_cast<std::size_t>(i)] = CharState::error;
        ++errorCount_;
        errorPositions_.push_back(globalCharOffset_ + i);
        if (!allowCorrections_) {
            currentIndex_ = i + 1;
        } else {
            startShake();
            showErrorBorder_ = true;
            errorHoldsCaret_ = true;
        }
    }
    updateLiveAccuracy();
    const DrillKeystroke keystroke{expected, typed, globalCharOffset_ + i, at, correct, event.keycode};
    keystrokeLog_.push_back(keystroke);
    currentWordKeystrokeLog_.push_back(keystroke);
    if (currentIndex_ > i) cadenceTimestamps_.push_back(at);
    if (isFullTextMode_ && correct && expected == " ") bankFullTextWord(i);
    resetCaretBlink();
    notify();
    if (onKeystroke) onKeystroke(correct, typed);
    if (currentIndex_ >= static_cast<int>(characters_.size())) {
        separatorOpen_ = !isFullTextMode_ && characters_.back() != " ";
        if (onBufferExhausted) onBufferExhausted();
    }
}

void DrillEngine::handleBackspace() {
    // Right after a wrong key nothing was typed in: the error stays counted and
    // the caret waits on its letter. Any later Backspace steps back as usual.
    if (std::exchange(errorHoldsCaret_, false)) {
        resetCaretBlink();
        notify();
        return;
    }
    if (currentIndex_ < 1) return;
    const int p = currentIndex_ - 1;
    const auto size = static_cast<int>(characters_.size());
    if (characters_[static_cast<std::size_t>(p)] == " " && currentIndex_ < size &&
        characters_[static_cast<std::size_t>(currentIndex_)] != " ") {
        return;
    }
    auto& state = charStates_[static_cast<std::size_t>(p)];
    if (state == CharState::correct) --correctCount_;
    if (state == CharState::error) --errorCount_;
    totalTyped_ = std::max(0, totalTyped_ - 1);
    state = CharState::pending;
    currentIndex_ = p;
    updateLiveAccuracy();
    resetCaretBlink();
    notify();
}

void DrillEngine::bankFullTextWord(int spaceIndex) {
    if (currentWordStartOffset_ >= spaceIndex) return;
    const std::vector<std::string> word(characters_.begin() + currentWordStartOffset_, characters_.begin() + spaceIndex);
    std::vector<DrillKeystroke> keys;
    for (auto it = keystrokeLog_.begin() + currentWordKeystrokeStartIndex_; it != keystrokeLog_.end(); ++it) {
        if (it->expectedIndex >= spaceIndex) break;
        keys.push_back(*it);
    }
    if (auto record = makeDrillWordResult(word, keys, currentWordStartOffset_)) {
        accumulatedWordResults_.push_back(std::move(*record));
    }
    currentWordStartOffset_ = spaceIndex + 1;
    currentWordKeystrokeStartIndex_ = static_cast<int>(keystrokeLog_.size());
    currentWordKeystrokeLog_.clear();
}

void DrillEngine::updateLiveAccuracy() {
    liveAccuracy_ = totalTyped_ < 1 ? 100.0 : 100.0 * correctCount_ / totalTyped_;
}

void DrillEngine::resetCaretBlink() {
    lastCursorResetTime_ = now();
    cursorVisible_ = true;
}

void DrillEngine::startCursorTimer() {
    cursorTimer_.reset();
    if (!timers_) return;
    cursorTimer_ = timers_->schedule(kCaretInterval, true, [weak = std::weak_ptr<bool>(alive_), this] {
        if (weak.lock()) cursorTick();
    });
}

void DrillEngine::cursorTick() {
    const bool visible = now() - lastCursorResetTime_ >= kCaretSolidAfterKey ? !cursorVisible_ : true;
    if (assign(cursorVisible_, visible)) notify();
}

void DrillEngine::startWpmTimer() {
    if (!timers_) return;
    wpmTimer_ = timers_->schedule(kWpmInterval, true, [weak = std::weak_ptr<bool>(alive_), this] {
        if (weak.lock()) wpmTick();
    });
}

void DrillEngine::wpmTick() {
    if (!startTime_) return;
    const double elapsed = now() - *startTime_;
    bool changedAny = assign(liveWpm_, elapsed / 60 > 0 ? (correctCount_ / 5.0) / (elapsed / 60) : 0.0);
    changedAny |= assign(elapsedSeconds_, static_cast<int>(std::max(0.0, elapsed)));
    if (changedAny) notify();
    if (onTimerTick) onTimerTick();
}

void DrillEngine::startShake() {
    shakeOffset_ = kShakeOffset;
    if (!timers_) return;
    shakeTimer_ = timers_->schedule(kShakeDuration, false, [weak = std::weak_ptr<bool>(alive_), this] {
        if (!weak.lock()) return;
        if (assign(shakeOffset_, 0.0)) notify();
    });
}

DrillResult DrillEngine::finish(DrillCompletionReason reason, const std::string& drillText,
                                std::optional<int> phaseTransitionWord, std::optional<double> accuracyPhaseAccuracy,
                                std::optional<double> speedPhaseWpm) {
    stop();
    isComplete_ = true;
    // Monotonic, so a clock change never makes the duration wrong or negative.
    const double elapsed = startTime_ ? std::max(0.0, now() - *startTime_) : 0.0;

    DrillResult result;
    result.completionReason = reason;
    result.wpm = elapsed > 0 ? correctCount_ / 5.0 / (elapsed / 60) : 0;
    result.accuracy = totalTyped_ >= 1 ? 100.0 * correctCount_ / totalTyped_ : 100.0;
    result.errors = errorCount_;
    result.timeSeconds = elapsed;

    if (!isFullTextMode_) {
        if (!characters_.empty() && currentIndex_ >= 1) {
            if (auto record = currentWordResult()) accumulatedWordResults_.push_back(std::move(*record));
        }
    } else {
        recordPartialWord();
    }
    result.wordAccuracies = makeWordAccuracies();
    result.phaseTransitionWord = phaseTransitionWord;
    result.accuracyPhaseAccuracy = accuracyPhaseAccuracy;
    result.speedPhaseWpm = speedPhaseWpm;
    result.keyErrors = makeKeyErrors();
    result.errorPositions = errorPositions_;
    result.drillText = drillText;
    result.drillType = diagnosis_.drillType;
    result.exerciseFormat = diagnosis_.exerciseFormat;
    result.targets = diagnosis_.targets();
    result.consistencyCV = robustIntervalVariation(cadenceTimestamps_);
    result.wordsCompleted = static_cast<int>(accumulatedWordResults_.size());
    int pieces = 0;
    bool inPiece = false;
    for (const char c : drillText) {
        if (c == ' ') {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            ++pieces;
        }
    }
    result.totalWordCount = pieces;
    result.keystrokeLog = keystrokeLog_;
    result.wordResults = accumulatedWordResults_;
    notify();
    return result;
}

std::optional<std::map<std::string, double>> DrillEngine::makeWordAccuracies() const {
    if (diagnosis_.drillType != DrillType::wordReplay || accumulatedWordResults_.empty()) return std::nullopt;
    std::map<std::string, int> totals;
    std::map<std::string, int> corrects;
    for (const auto& record : accumulatedWordResults_) {
        const int intended = static_cast<int>(record.intendedKeys.size());
        totals[record.word] += intended;
        corrects[record.word] += std::max(intended - static_cast<int>(record.errorKeys.size()), 0);
    }
    std::map<std::string, double> accuracies;
    for (const auto& [word, total] : totals) {
        if (total >= 1) accuracies[word] = 100.0 * corrects[word] / total;
    }
    return accuracies;
}

std::vector<KeyErrorEntry> DrillEngine::makeKeyErrors() const {
    std::map<std::string, int> totals;
    std::map<std::string, int> errors;
    for (const auto& key : keystrokeLog_) {
        ++totals[key.character];
        if (!key.correct) ++errors[key.character];
    }
    std::vector<KeyErrorEntry> entries;
    for (const auto& [key, count] : errors) entries.push_back({key, count, totals[key]});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const KeyErrorEntry& a, const KeyErrorEntry& b) { return a.errors > b.errors; });
    return entries;
}

}  // namespace tarnwick
