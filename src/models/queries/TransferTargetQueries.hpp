#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {
class Connection;
struct BottleneckFocus;
}

namespace tarnwick::transfer_target_queries {

// How a drilled target carries over into ordinary typing: its observations
// in the passive words of a window, a word's stored mastery row and a
// target's flight time, with the active bottleneck focus the checks start
// from.

struct TargetObservationWindow {
    std::int64_t observedCount = 0;
    std::optional<std::int64_t> oldestTimestampMs;
    double observedRatePerMs = 0;
    bool operator==(const TargetObservationWindow&) const = default;
};
struct TargetObservationStats {
    std::int64_t observationCount = 0;
    std::int64_t errorCount = 0;
    std::optional<std::int64_t> firstTimestampMs;
    std::optional<std::int64_t> lastTimestampMs;
    bool operator==(const TargetObservationStats&) const = default;
};
// The stored user_word_mastery row of a word, column by column.
struct WordMasteryRow {
    std::string word;
    std::int64_t totalObservations = 0;
    std::int64_t totalCorrect = 0;
    std::int64_t passiveObservationCount = 0;
    double sumDurationMs = 0;
    std::int64_t sumCharCount = 0;
    std::optional<double> emaCharFlightMs;
    std::optional<double> masteryScore;
    std::optional<double> recentMastery;
    std::optional<double> frequencyWeightNorm;
    double transferGapValue = 0;
    std::int64_t spacingIntervalIndex = 0;
    std::optional<std::int64_t> nextSpacingDueMs;
    std::int64_t firstObservedMs = 0;
    std::int64_t lastObservationMs = 0;
    std::optional<std::int64_t> lastMasteryComputeMs;
    std::optional<std::int64_t> graduatedAtMs;
    std::int64_t drillAttemptCount = 0;
    bool operator==(const WordMasteryRow&) const = default;
};

// How often the target occurred in the passive typing of one source in
// [now - lookback, now], since when, and at what rate per millisecond.
TargetObservationWindow fetchTargetObservationWindow(const std::string& target, MasteryTarget::EntityType kind,
                                                     const std::string& inputSourceId, std::int64_t nowMs,
                                                     std::int64_t lookbackMs, Connection& db);
// The same by folding each stored word in code; `target` is normalised.
TargetObservationWindow scanTargetObservations(const std::string& target, MasteryTarget::EntityType kind,
                                               const std::string& inputSourceId, std::int64_t sinceMs,
                                               std::int64_t nowMs, Connection& db);
// "%" + text with \, % and _ escaped by a backslash + "%".
std::string likeContainsPattern(std::string_view text);
// Passive events of exactly this word with after < timestamp <= until.
TargetObservationStats fetchTargetObservationStats(const std::string& finalWord, std::int64_t afterMs,
                                                   std::int64_t untilMs, Connection& db);
std::optional<WordMasteryRow> fetchWordMasteryRow(const std::string& word, Connection& db);
// The mean flight time of a key or key pair; none for words, triples and
// unknown pairs.
std::optional<double> fetchTargetFlightStats(const std::string& target, MasteryTarget::EntityType kind,
                                             const std::string& inputSourceId, Connection& db);
std::optional<BottleneckFocus> fetchActiveBottleneckFocusAnySource(Connection& db);
std::optional<BottleneckFocus> fetchActiveBottleneckFocus(const std::string& inputSourceId, Connection& db);

}  // namespace tarnwick::transfer_target_queries
