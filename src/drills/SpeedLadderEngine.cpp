#include "drills/SpeedLadderEngine.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "language/WordList.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr double kSpawnAhead = 400;
constexpr double kSpeedStep = 1.03;
constexpr double kTypingGapLimit = 2.0;
constexpr double kAccuracyFloor = 90;
constexpr std::size_t kFloorWindow = 5;

std::string folded(std::string_view text) { return text::lowercased(text::foldDiacritics(text)); }

const std::map<std::string, std::vector<std::string>>& letterRows() {
    static const std::map<std::string, std::vector<std::string>> rows = {
        {"a", {"and", "about", "after", "always", "again"}},  {"b", {"about", "below", "because", "between", "bright"}},
        {"c", {"can", "come", "could", "circle", "choice"}},  {"d", {"did", "down", "during", "decide", "dream"}},
        {"e", {"the", "there", "every", "people", "before"}}, {"f", {"for", "from", "first", "after", "coffee"}},
        {"g", {"good", "going", "great", "again", "group"}},  {"h", {"the", "that", "with", "which", "through"}},
        {"i", {"in", "into", "inside", "while", "point"}},    {"j", {"just", "join", "july", "major", "object"}},
        {"k", {"know", "kind", "keep", "taken", "market"}},   {"l", {"like", "little", "place", "along", "people"}},
        {"m", {"more", "time", "almost", "family", "moment"}}, {"n", {"and", "only", "under", "since", "never"}},
        {"o", {"for", "from", "more", "other", "people"}},    {"p", {"people", "place", "point", "happy", "perhaps"}},
        {"q", {"quick", "quiet", "equal", "question", "request"}}, {"r", {"are", "from", "great", "around", "right"}},
        {"s", {"was", "this", "some", "since", "story"}},     {"t", {"the", "that", "with", "after", "time"}},
        {"u", {"you", "your", "around", "during", "usual"}},  {"v", {"have", "every", "never", "value", "voice"}},
        {"w", {"with", "were", "will", "where", "while"}},    {"x", {"example", "exact", "extra", "index", "next"}},
        {"y", {"you", "your", "they", "system", "young"}},    {"z", {"zero", "zone", "amaze", "frozen", "puzzle"}},
    };
    return rows;
}

// The key's lower-cased form when that is one letter.
std::optional<std::string> normalizedLetter(const std::string& key) {
    const auto lower = text::lowercased(key);
    if (text::characterCount(lower) != 1 || !text::isLetter(lower)) return std::nullopt;
    return lower;
}

}  // namespace

std::vector<std::string> SpeedLadderEngine::selectSourceWords(const std::vector<std::string>& words,
                                                              const std::string& targetKey, WordList* wordList) {
    const std::string target = normalizedLetter(targetKey).value_or("e");
    const std::string foldedTarget = folded(target);
    std::vector<std::string> selected;
    for (const auto& word : words) {
        if (folded(word).find(foldedTarget) != std::string::npos) selected.push_back(word);
    }
    if (!selected.empty()) return selected;
    if (wordList) {
        auto candidates = wordList->wordsRepeatingPattern(target, 40);
        const auto common = wordList->commonWordsContaining(target, "en", 40, 2, 12);
        candidates.insert(candidates.end(), common.begin(), common.end());
        std::set<std::string> seen;
        for (const auto& candidate : candidates) {
            if (folded(candidate).find(foldedTarget) == std::string::npos) continue;
            const auto known = wordList->knownWord(candidate, std::string("en"));
            if (known && seen.insert(*known).second) selected.push_back(*known);
        }
        if (!selected.empty()) return selected;
    }
    const auto& rows = letterRows();
    const auto row = rows.find(target);
    return row != rows.end() ? row->second : rows.at("e");
}

SpeedLadderEngine::SpeedLadderEngine(const std::string& targetKey, const std::vector<std::string>& words, double wpm,
                                     std::function<double()> now, WordList* wordList)
    : now_(now ? std::move(now) : std::function<double()>(&MonotonicClock::nowSeconds)),
      sourceWords_(selectSourceWords(words, targetKey, wordList)),
      startingWpm_(0.6 * wpm) {
    scrollStartTime_ = now_();
}

double SpeedLadderEngine::wordWidth(const std::string& word) const {
    return kCharWidthPx * static_cast<double>(text::characterCount(word));
}

double SpeedLadderEngine::currentSpeed() const {
    int completed = 0;
    for (const auto& data : perWordData_) completed += data.completed ? 1 : 0;
    return std::pow(kSpeedStep, completed) * baseSpeed();
}

std::vector<std::string> SpeedLadderEngine::currentWordCharacters() const {
    const auto index = static_cast<std::size_t>(currentWordIndex_);
    const std::string& word = index < spawnedWords_.size() ? spawnedWords_[index]
                                                           : sourceWords_[index % sourceWords_.size()];
    return text::characters(word);
}

void SpeedLadderEngine::start() {
    if (running_ || isComplete_ || drillStartTime_) return;
    running_ = true;
    drillStartTime_ = scrollStartTime_ = now_();
    scrollSpeedPxPerSec_ = baseSpeed();
    nextWordX_ = kFirstWordX;
    spawnWords();
    loadWord(0);
    changed.emit();
}

void SpeedLadderEngine::spawnWords() {
    while (nextWordX_ < scrollDistance_ + kWordAreaWidth + kSpawnAhead) {
        const auto& word = sourceWords_[spawnedWords_.size() % sourceWords_.size()];
        spawnedWords_.push_back(word);
        spawnedPositions_.push_back(nextWordX_);
        nextWordX_ += wordWidth(word) + kWordGapPx;
    }
}

void SpeedLadderEngine::loadWord(int index) {
    currentWordIndex_ = index;
    charStates_.assign(currentWordCharacters().size() + 1, CharState::pending);
    currentCharIndex_ = 0;
    currentWordCorrect_ = 0;
    currentWordTyped_ = 0;
}

void SpeedLadderEngine::tick(double time) {
    if (isComplete_ || !drillStartTime_) return;
    scrollDistance_ = scrollStartOffset_ + (time - scrollStartTime_) * scrollSpeedPxPerSec_;
    spawnWords();
    const auto index = static_cast<std::size_t>(currentWordIndex_);
    if (index < spawnedWords_.size() &&
        spawnedPositions_[index] - scrollDistance_ + wordWidth(spawnedWords_[index]) < 0) {
        totalTyped_ += static_cast<int>(currentWordCharacters().size()) + 1 - currentCharIndex_;
        finishWord(false);
    }
    changed.emit();
}

void SpeedLadderEngine::handleKey(const DrillKeyEvent& event) {
    if (isComplete_) return;
    if (event.keycode == kDrillEscapeKeyCode) {
        complete(SpeedLadderOutcome::manualExit);
        if (onEscape) onEscape();
        return;
    }
    if (event.text.empty()) return;
    const auto characters = currentWordCharacters();
    const auto length = static_cast<int>(characters.size());
    if (static_cast<std::size_t>(currentWordIndex_) >= spawnedWords_.size() || currentCharIndex_ > length) return;
    const std::string typed = text::characters(event.text).front();
    const std::string expected =
        currentCharIndex_ == length ? std::string(" ") : characters[static_cast<std::size_t>(currentCharIndex_)];
    const bool correct = typed == expected;
    const double at = now_();
    keystrokeLog_.push_back({expected, typed, totalTyped_, at, correct, event.keycode});
    ++totalTyped_;
    ++currentWordTyped_;
    charStates_[static_cast<std::size_t>(currentCharIndex_)] = correct ? CharState::correct : CharState::error;
    if (correct) {
        ++totalCorrect_;
        ++currentWordCorrect_;
    }
    ++currentCharIndex_;
    updateLiveStats(at);
    if (onKeystroke) onKeystroke(correct, typed);
    if (currentCharIndex_ >= length + 1) finishWord(true);
    changed.emit();
}

void SpeedLadderEngine::updateLiveStats(double at) {
    if (lastKeystrokeTime_ && at - *lastKeystrokeTime_ < kTypingGapLimit) {
        activeTypingSeconds_ += std::max(0.0, at - *lastKeystrokeTime_);
    }
    lastKeystrokeTime_ = at;
    if (activeTypingSeconds_ > 0) liveWpm_ = (totalCorrect_ / 5.0) / (activeTypingSeconds_ / 60);
    if (totalTyped_ > 0) liveAccuracy_ = 100.0 * totalCorrect_ / totalTyped_;
}

void SpeedLadderEngine::finishWord(bool completed) {
    const std::string word = spawnedWords_[static_cast<std::size_t>(currentWordIndex_)];
    const int typed = completed ? currentWordTyped_ : static_cast<int>(currentWordCharacters().size()) + 1;
    const double accuracy = typed < 1 ? 100.0 : 100.0 * currentWordCorrect_ / typed;
    perWordData_.push_back({word, liveWpm_, accuracy, completed, scrollSpeedPxPerSec_});
    rollingAccuracies_.push_back(accuracy);
    if (completed) completedWordIndices_.insert(currentWordIndex_);
    if (rollingAccuracies_.size() >= kFloorWindow) {
        const double sum = std::accumulate(rollingAccuracies_.end() - kFloorWindow, rollingAccuracies_.end(), 0.0);
        if (sum / kFloorWindow < kAccuracyFloor) {
            complete(SpeedLadderOutcome::accuracyFloorHit);
            return;
        }
    }
    if (completed) speedUp();
    loadWord(currentWordIndex_ + 1);
}

void SpeedLadderEngine::speedUp() {
    scrollStartOffset_ = scrollDistance_;
    scrollStartTime_ = now_();
    scrollSpeedPxPerSec_ = currentSpeed();
}

void SpeedLadderEngine::updateStartingWpm(double wpm) {
    if (isComplete_ || !std::isfinite(wpm) || wpm <= 0) return;
    const double next = 0.6 * wpm;
    if (std::abs(next - startingWpm_) <= 0.1) return;
    startingWpm_ = next;
    if (totalTyped_ == 0 && currentWordTyped_ == 0 && perWordData_.empty()) speedUp();
    changed.emit();
}

void SpeedLadderEngine::complete(SpeedLadderOutcome outcome) {
    if (isComplete_) return;
    isComplete_ = true;
    completionOutcome_ = outcome;
    stop();
    changed.emit();
    if (onComplete) onComplete();
}

std::vector<VisibleWord> SpeedLadderEngine::visibleWords() const {
    std::vector<VisibleWord> visible;
    for (std::size_t i = 0; i < spawnedWords_.size(); ++i) {
        const double x = spawnedPositions_[i] - scrollDistance_;
        if (x < kWordAreaWidth + 100 && x + wordWidth(spawnedWords_[i]) > -100) {
            const int id = static_cast<int>(i);
            visible.push_back({id, spawnedWords_[i], x, completedWordIndices_.count(id) > 0, id == currentWordIndex_});
        }
    }
    return visible;
}

double SpeedLadderEngine::sustainedWpm() const {
    if (perWordData_.size() < kFloorWindow) return perWordData_.empty() ? startingWpm_ : perWordData_.back().wpmAtWord;
    for (std::size_t end = perWordData_.size() - 1; end >= kFloorWindow - 1; --end) {
        double sum = 0;
        for (std::size_t i = end + 1 - kFloorWindow; i <= end; ++i) sum += perWordData_[i].accuracy;
        if (sum / kFloorWindow >= kAccuracyFloor) return perWordData_[end].wpmAtWord;
        if (end == kFloorWindow - 1) break;
    }
    return startingWpm_;
}

DrillResult SpeedLadderEngine::makeDrillResult(const DrillDiagnosis& diagnosis) const {
    DrillResult result;
    result.completionReason = completionOutcome_ == SpeedLadderOutcome::manualExit ? DrillCompletionReason::manualExit
                                                                                    : DrillCompletionReason::textExhausted;
    result.wpm = sustainedWpm();
    result.accuracy = totalTyped_ < 1 ? 100.0 : 100.0 * totalCorrect_ / totalTyped_;
    result.errors = totalTyped_ - totalCorrect_;
    result.timeSeconds = drillStartTime_ ? std::max(0.0, now_() - *drillStartTime_) : 0.0;
    for (std::size_t i = 0; i < sourceWords_.size(); ++i) {
        if (i > 0) result.drillText += ' ';
        result.drillText += sourceWords_[i];
    }
    result.drillType = DrillType::speedLadder;
    result.exerciseFormat = DrillFormat::speedLadder;
    result.targets = diagnosis.targets();
    result.wordsCompleted = static_cast<int>(completedWordIndices_.size());
    result.totalWordCount = static_cast<int>(spawnedWords_.size());
    result.keystrokeLog = keystrokeLog_;
    return result;
}

}  // namespace tarnwick
