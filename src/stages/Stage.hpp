#pragma once

#include <array>
#include <optional>

namespace tarnwick {

// A sustained typing-speed tier; the raw value is the tier's floor in words
// per minute. Cases compare in speed order; an absent stage (below 40 WPM) is
// a normal value.
enum class Stage : int {
    consistent40 = 40,
    consistent45 = 45,
    consistent50 = 50,
    consistent55 = 55,
    consistent60 = 60,
    consistent65 = 65,
    consistent70 = 70,
    consistent75 = 75,
    consistent80 = 80,
    consistent85 = 85,
    consistent90 = 90,
};

inline constexpr std::array<Stage, 11> kAllStages{
    Stage::consistent40, Stage::consistent45, Stage::consistent50, Stage::consistent55,
    Stage::consistent60, Stage::consistent65, Stage::consistent70, Stage::consistent75,
    Stage::consistent80, Stage::consistent85, Stage::consistent90};

constexpr int rawValue(Stage stage) { return static_cast<int>(stage); }
constexpr double floorWPM(Stage stage) { return static_cast<double>(rawValue(stage)); }

// Exactly the eleven raw values; none for every other integer.
constexpr std::optional<Stage> stageFromRawValue(int raw) {
    for (Stage stage : kAllStages) {
        if (rawValue(stage) == raw) return stage;
    }
    return std::nullopt;
}

// The highest stage whose floor is at most `wpm`; none below 40 and for NaN.
constexpr std::optional<Stage> stageHighestAtOrBelow(double wpm) {
    for (auto it = kAllStages.rbegin(); it != kAllStages.rend(); ++it) {
        if (floorWPM(*it) <= wpm) return *it;
    }
    return std::nullopt;
}

}  // namespace tarnwick
