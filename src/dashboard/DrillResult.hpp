#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

// One logged keystroke of a drill, as the drill engine records it.
struct DrillKeystroke {
    std::string character;       // the expected character
    std::string typedCharacter;
    int expectedIndex = 0;
    double timestamp = 0;        // seconds
    bool correct = false;
    std::optional<int> keycode;
};

// How a drill ended; stored by case name.
enum class DrillCompletionReason { textExhausted, timerElapsed, manualExit };

template <>
struct EnumRawValues<DrillCompletionReason> {
    static constexpr std::array<std::string_view, 3> texts{"textExhausted", "timerElapsed", "manualExit"};
};

// One word of a drill's text as the drill typed it.
struct DrillWordResult {
    std::string word;  // the expected word
};

// The outcome of one drill.
struct DrillResult {
    DrillCompletionReason completionReason = DrillCompletionReason::textExhausted;
    double accuracy = 0;  // percent
    int errors = 0;
    std::string drillText;
    std::optional<int> wordsCompleted;
    std::vector<DrillKeystroke> keystrokeLog;
    std::vector<DrillWordResult> wordResults;
    double wpm = 0;  // words per minute of the drill
};

}  // namespace tarnwick
