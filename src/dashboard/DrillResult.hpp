#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The outcome of one drill: what the post-drill analysis reads of it so far.
struct DrillResult {
    std::vector<DrillKeystroke> keystrokeLog;
};

}  // namespace tarnwick
