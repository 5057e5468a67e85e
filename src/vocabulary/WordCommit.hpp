#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/UUID.hpp"
#include "vocabulary/AttemptID.hpp"

namespace tarnwick {

// A stored word on its way to classification: built by the word write once
// the word's row exists.
struct WordCommit {
    // An attempt keystroke without its modifier flags.
    struct Keystroke {
        std::string character;
        std::uint16_t keycode = 0;
        std::uint64_t timestamp = 0;
        bool isBackspace = false;

        bool operator==(const Keystroke&) const = default;
    };

    UUID wordId = UUID::random();
    AttemptID attemptId;
    std::optional<std::int64_t> wordEventId;  // id of the stored word_events row
    std::vector<std::string> intended;        // the final word, one grapheme each
    std::vector<std::string> typed;           // the first attempt
    std::vector<Keystroke> keystrokes;
    bool hadCorrections = false;
    bool wasAutocomplete = false;
    bool wasPaste = false;
    bool wasMenuCommit = false;
    bool wasIMEComposition = false;
    std::int64_t committedAtMs = 0;  // wall clock, ms since 1970
    std::optional<std::string> appBundleId;
    std::string inputSourceId;
    UUID sessionId;

    bool operator==(const WordCommit&) const = default;
};

}  // namespace tarnwick
