#pragma once

#include <cstdint>
#include <optional>

namespace tarnwick {

// A stretch of uninterrupted typing in one application (a `focus_sessions`
// row). `endTime` is none while the session is open.
struct FocusSession {
    std::optional<std::int64_t> id;
    std::int64_t startTime = 0;  // ms since 1970
    std::optional<std::int64_t> endTime;
    int totalWords = 0;
    std::optional<double> accuracyPct;
    std::optional<double> avgWpm;
    std::optional<double> consistencyScore;
    std::optional<double> rolloverRatio;
    std::optional<double> minutesToAccuracyDrop;
    std::optional<double> interWordPauseRatio;
    std::optional<double> medianInterWordPauseMs;
    std::optional<double> cognitiveLoadDelta;

    bool operator==(const FocusSession&) const = default;
};

}  // namespace tarnwick
