#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/records/KeystrokeReplay.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::statistics_batch_queries {

// The batch upserts of the keystroke statistics each stored word adds to:
// keys, keys by day, fingers and key pairs; the day's word outcome and the
// word's keystroke replay.
//
// Run inside the caller's write transaction. Each folds its inputs into
// groups by the target row's key and writes one upsert per group; the
// first failing statement's error is thrown.

struct KeyStatBatchInput {
    std::string character;
    std::optional<std::int64_t> keycode;
    std::optional<std::string> inputSourceId;
    bool correct = false;
    bool isRealWord = false;
    std::optional<double> durationMs;  // since the previous keystroke
    std::int64_t modifierFlags = 0;    // 0 none, 1 Shift, 2 Option, 3 both
};
struct KeyStatDailyBatchInput {
    std::string date;
    std::int64_t keycode = 0;
    std::string character;
    std::optional<std::string> inputSourceId;
    bool correct = false;
    bool isRealWord = false;
    std::optional<double> durationMs;
};
struct TransitionBatchInput {
    std::string fromChar;
    std::string toChar;
    bool wasError = false;
    std::optional<std::string> inputSourceId;
    std::optional<double> flightMs;   // already capped by the caller
    std::optional<std::string> date;  // none: no daily row
};
struct FingerStatBatchInput {
    std::int64_t fingerId = 0;
    std::string fingerName;
    bool correct = false;
    std::optional<std::string> inputSourceId;
};
// Gaps of this length or less are not flight times.
inline constexpr double kMinimumFlightMs = 30.0;

void upsertKeyStatsBatch(const std::vector<KeyStatBatchInput>& inputs, std::int64_t lastUpdatedMs, Connection& db,
                         double flightCapMs);
void upsertKeyStatsDailyBatch(const std::vector<KeyStatDailyBatchInput>& inputs, Connection& db, double flightCapMs);
void upsertFingerStatsBatch(const std::vector<FingerStatBatchInput>& inputs, Connection& db);
void upsertLetterTransitionBatch(const std::vector<TransitionBatchInput>& inputs, std::int64_t lastUpdatedMs,
                                 Connection& db);
// A single accented letter off the key model folded to its model letter
// ("É" -> "e"); any other text unchanged.
std::string normalizeTransitionChar(const std::string& text);

// Adds one stored word to the day's daily_stats row of the source (or
// creates it): word, clean-word and correction counters, streaks and
// accuracy, and one count per given error kind (raw names, as stored;
// kinds without a daily counter add nothing).
void recordDailyWordOutcome(const std::string& dayKey, const std::string& inputSourceId, bool wasCorrected,
                            const std::optional<std::vector<std::string>>& errorTypes, Connection& db);
// While the "replayPersistenceEnabled" preference is on (absent counts as
// on, a value that is not a Boolean as off): the due replay clean-up, then
// the insert, which stores the new id in `replay`. Off: nothing at all.
inline constexpr const char* kReplayPersistenceEnabledKey = "replayPersistenceEnabled";
void insertKeystrokeReplay(KeystrokeReplay& replay, Connection& db);

}  // namespace tarnwick::statistics_batch_queries
