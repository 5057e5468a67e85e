#include "dashboard/BasicDrillTyping.hpp"

#include <utility>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

BasicDrillTyping::BasicDrillTyping(std::string_view text) : text_(text), expected_(text::characters(text)) {}

bool BasicDrillTyping::type(const std::string& typed, std::optional<int> keycode, double timestamp) {
    if (isFinished()) return true;
    const std::string& expected = expected_[position_];
    log_.push_back({expected, typed, static_cast<int>(position_), timestamp, typed == expected, keycode});
    ++position_;
    return isFinished();
}

DrillResult BasicDrillTyping::result(DrillCompletionReason reason) const {
    DrillResult result;
    result.completionReason = reason;
    result.drillText = text_;
    result.keystrokeLog = log_;
    int correct = 0;
    for (const auto& key : log_) correct += key.correct ? 1 : 0;
    result.errors = static_cast<int>(log_.size()) - correct;
    result.accuracy = log_.empty() ? 0 : 100.0 * correct / static_cast<double>(log_.size());
    // Whole words passed: the spaces crossed, plus the last word at the end.
    int words = 0;
    for (std::size_t i = 0; i < position_; ++i) words += expected_[i] == " " ? 1 : 0;
    if (isFinished() && !expected_.empty()) ++words;
    result.wordsCompleted = words;
    std::string word;
    for (std::size_t i = 0; i < position_; ++i) {
        if (expected_[i] == " ") {
            if (!word.empty()) result.wordResults.push_back({std::exchange(word, {})});
        } else {
            word += expected_[i];
        }
    }
    if (isFinished() && !word.empty()) result.wordResults.push_back({word});
    return result;
}

}  // namespace tarnwick
