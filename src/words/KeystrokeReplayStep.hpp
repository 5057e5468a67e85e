#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drills/DrillResult.hpp"

namespace tarnwick {

// One replayed key press: the text it shows, its time on the sequence's own
// clock (only differences count, in milliseconds), whether it erased the last
// shown character and whether it is drawn in the highlight colour.
struct KeystrokeReplayStep {
    std::string key;
    std::uint64_t tsMs = 0;
    bool isBackspace = false;
    bool isHighlighted = false;
    bool operator==(const KeystrokeReplayStep&) const = default;

    // The stored keystroke_sequence of a word: a JSON array of {"key", "ts",
    // "bs"} (ts in monotonic nanoseconds, made milliseconds here) or, in the
    // legacy form, of {"key", "timestamp"} (milliseconds). The form is decided
    // for the whole array; anything else gives an empty list.
    static std::vector<KeystrokeReplayStep> parse(std::string_view sequence);
    // A drill repetition's keystrokes: typing the same position again means
    // the earlier character was erased, so a backspace step comes first.
    // `highlighting` holds lower-case characters.
    static std::vector<KeystrokeReplayStep> fromDrillKeystrokes(const std::vector<DrillKeystroke>& keystrokes,
                                                                const std::set<std::string>& highlighting);

    static constexpr std::uint64_t kNanosecondsPerMillisecond = 1'000'000;
};

}  // namespace tarnwick
