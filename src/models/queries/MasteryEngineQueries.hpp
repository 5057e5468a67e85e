#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"

namespace tarnwick {

class Connection;

// The mastery recomputation's reads and writes of the statistics tables it
// scores, and the typing fingerprint that schedules it. Days are local day
// keys ("yyyy-MM-dd"). Each runs on the connection it is given, inside the
// caller's transaction where it writes, and throws the database's error
// unchanged.
namespace mastery_engine_queries {

// The daily tables a run prunes.
enum class DailyTable { letterTransitions, userWordMastery };

// Deletes at most `limit` rows of `table` of days before `cutoffDayKey`;
// how many it deleted (SQLite's changes()).
std::int64_t deleteDailyRowsBefore(Connection& db, DailyTable table, const std::string& cutoffDayKey,
                                   std::int64_t limit);
// Deletes every row of days before `cutoffDayKey` of letter_transitions_daily,
// then of user_word_mastery_daily.
void deleteAllDailyRowsBefore(Connection& db, const std::string& cutoffDayKey);

// Every letter_transitions row.
std::vector<LetterTransition> transitions(Connection& db);
// The letter_transitions_daily rows of `firstDayKey` and later.
std::vector<LetterTransitionDaily> transitionDailiesFrom(Connection& db, const std::string& firstDayKey);
// Every key_stats_v2 row.
std::vector<KeyStat> keyStats(Connection& db);

// What a run reads of a user_word_mastery row; NULL counts read as 0.
struct StoredWordMastery {
    std::optional<std::string> word;
    std::int64_t totalObservations = 0;
    std::int64_t totalCorrect = 0;
    std::optional<double> emaCharFlightMs;
    std::optional<double> masteryScore;
    std::optional<double> recentMastery;
    std::optional<double> frequencyWeightNorm;
    std::optional<std::int64_t> graduatedAtMs;
};
// Every user_word_mastery row. Prepared for each call.
std::vector<StoredWordMastery> storedWordMastery(Connection& db);
// Clears the graduation of `word`.
void clearWordGraduation(Connection& db, const std::string& word);

// The presses key_stats_v2 holds in all, 0 without any: what grows whenever
// something is typed.
std::int64_t totalKeyPresses(Connection& db);

}  // namespace mastery_engine_queries
}  // namespace tarnwick
