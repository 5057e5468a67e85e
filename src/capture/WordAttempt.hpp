#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/UUID.hpp"
#include "vocabulary/AttemptID.hpp"

namespace tarnwick {

// One attempt at typing a word, as the word state machine builds it. A
// character is one grapheme in UTF-8.
struct WordAttempt {
    // One key press of the attempt, backspaces included.
    struct Keystroke {
        std::string character;  // U+0008 for a backspace
        std::uint16_t keycode = 0;
        std::uint64_t timestamp = 0;  // monotonic ticks of the event
        bool isBackspace = false;
        int modifierFlags = 0;  // copied from the event

        bool operator==(const Keystroke&) const = default;
    };

    std::vector<Keystroke> keystrokes;
    std::vector<std::string> currentBuffer;   // the word as it stands
    std::vector<std::string> originalBuffer;  // the word just before its first correction
    bool hadCorrections = false;
    bool wasAutocomplete = false;
    std::uint64_t startTimestamp = 0;
    std::optional<std::string> appBundleId;
    std::string inputSourceID;
    AttemptID attemptID = AttemptID::make();
    UUID sessionID = UUID::random();

    bool operator==(const WordAttempt&) const = default;
};

// The control character recorded for a backspace keystroke.
inline constexpr const char* kBackspaceCharacter = "\b";

}  // namespace tarnwick
