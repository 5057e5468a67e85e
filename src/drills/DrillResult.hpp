#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drills/DrillFormat.hpp"
#include "drills/DrillType.hpp"
#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

// The state of one character of a running drill.
enum class CharState { pending, correct, error };

// One logged keystroke of a drill, as the drill engine records it.
struct DrillKeystroke {
    std::string character;       // the expected character
    std::string typedCharacter;
    int expectedIndex = 0;       // drill-wide position of the expected character
    double timestamp = 0;        // seconds, monotonic; only differences within one drill mean anything
    bool correct = false;
    std::optional<int> keycode;

    bool operator==(const DrillKeystroke&) const = default;
};

// How a drill ended; stored by case name.
enum class DrillCompletionReason { textExhausted, timerElapsed, manualExit };

template <>
struct EnumRawValues<DrillCompletionReason> {
    static constexpr std::array<std::string_view, 3> texts{"textExhausted", "timerElapsed", "manualExit"};
};

// One word of a drill's text as the drill typed it.
struct DrillWordResult {
    std::string word;          // the expected word, spaces removed
    std::string firstAttempt;  // per position: the first key aimed at it, else the intended character
    double accuracy = 0;       // percent of positions whose first attempt matched
    std::vector<std::string> intendedKeys;
    std::vector<std::string> errorKeys;
    std::optional<int> durationMs;
    std::vector<DrillKeystroke> keystrokes;
};

// Errors and keys aimed at one expected character over a drill.
struct KeyErrorEntry {
    std::string key;
    int errors = 0;
    int total = 0;

    bool operator==(const KeyErrorEntry&) const = default;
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

    double wpm = 0;
    double timeSeconds = 0;
    std::optional<std::map<std::string, double>> wordAccuracies;  // word replay only
    std::optional<int> phaseTransitionWord;
    std::optional<double> accuracyPhaseAccuracy;
    std::optional<double> speedPhaseWpm;
    std::vector<KeyErrorEntry> keyErrors;
    std::vector<int> errorPositions;
    DrillType drillType = DrillType::keyFocus;
    DrillFormat exerciseFormat = DrillFormat::classic;
    std::vector<std::string> targets;
    std::optional<double> consistencyCV;
    int totalWordCount = 0;

    std::optional<std::int64_t> gauntletTimeMs;
    std::optional<bool> gauntletPBBeaten;
    std::optional<std::vector<std::int64_t>> gauntletCheckpointSplitsMs;
    std::optional<std::string> gauntletHardestWord;
    std::optional<int> gauntletHardestWordResetCount;
    std::optional<std::string> gauntletHardestWordTopErrorKey;
    std::optional<std::map<std::string, int>> gauntletResetCountPerWord;
    std::optional<std::vector<int>> gauntletResetsPerCheckpoint;
};

}  // namespace tarnwick
