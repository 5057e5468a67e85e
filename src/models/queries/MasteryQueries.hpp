#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "models/queries/DrillCelebrationQueries.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::mastery_queries {

// The mastery of keys, key pairs, words and motor patterns: the daily rows
// the mastery engine reads, its updates, the word mastery fills and the
// graduations. All run on the caller's connection; the first failing
// statement throws.

struct BigramMasteryUpdate {
    std::string fromChar;
    std::string toChar;
    std::string inputSourceId;
    double masteryScore = 0;
    std::optional<double> emaFlightMs;
    double recentMastery = 0;
    std::int64_t computedAtMs = 0;
};
struct KeyMasteryUpdate {
    std::string keyChar;
    std::int64_t keycode = 0;
    std::string inputSourceId;
    double masteryScore = 0;
    double recentMastery = 0;
    std::optional<double> emaFlightMs;
    std::int64_t computedAtMs = 0;
};
struct WordMasteryUpdate {
    std::string word;
    double masteryScore = 0;
    double recentMastery = 0;
    double frequencyWeightNorm = 0;
    std::int64_t computedAtMs = 0;
};
struct WordMasteryDailyRow {
    std::string date;
    std::string word;
    double sumDurationMs = 0;
    std::int64_t sumCharCount = 0;
    std::int64_t correctCount = 0;
    std::int64_t totalCount = 0;
    bool operator==(const WordMasteryDailyRow&) const = default;
};

// The first local day key that the reads of the last `days` days keep.
std::string recentDaysCutoffKey(std::int64_t days,
                                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
std::vector<LetterTransitionDaily> fetchRecentLetterTransitionDailies(std::int64_t days,
                                                                      const std::string& inputSourceId, Connection& db);
std::vector<LetterTransition> fetchLetterTransitions(const std::string& inputSourceId, Connection& db);
std::vector<KeyStatDaily> fetchRecentKeyStatDailies(std::int64_t days, Connection& db);
// One update per element, in order; missing rows are not created.
void updateBigramMastery(const std::vector<BigramMasteryUpdate>& updates, Connection& db);
// Every modifier-class row of the key gets the values.
void updateKeyMastery(const std::vector<KeyMasteryUpdate>& updates, Connection& db);
void updateWordMastery(const std::vector<WordMasteryUpdate>& updates, Connection& db);
std::vector<WordMasteryDailyRow> fetchWordMasteryDailies(const std::string& firstDayKey, Connection& db);
// Records every passive word event of the last `days` days again, oldest
// first; returns how many there were.
std::int64_t backfillWordMasteryObservations(std::int64_t days, std::int64_t nowMs, Connection& db);
// Where a word mastery fill taken in steps stands: its window's start, the
// last word id stored when it began (later words were recorded as they
// were stored) and the last word it recorded.
struct WordMasteryFillProgress {
    std::int64_t sinceMs = 0;
    std::int64_t throughId = 0;
    std::int64_t afterTimestamp = std::numeric_limits<std::int64_t>::min();
    std::int64_t afterId = 0;
    // "since through afterTimestamp afterId"; none for any other text.
    static std::optional<WordMasteryFillProgress> parse(const std::string& text);
    std::string text() const;
};
// One step of that fill: the window's passive words after `progress`, in
// time order, until `deadline` has passed after one; advances `progress`
// and returns how many it recorded, 0 once none is left.
std::int64_t backfillWordMasteryObservationsStep(Connection& db, WordMasteryFillProgress& progress,
                                                 std::chrono::steady_clock::time_point deadline);
void markWordGraduated(const std::string& word, std::int64_t graduatedAtMs, Connection& db);
// A graduation holds for 21 days, and afterwards while the pattern's error
// rate stays less than 0.03 above its rate at graduation.
inline constexpr std::int64_t kGraduationHoldMs = 1'814'400'000;
inline constexpr double kGraduationRegressionRate = 0.03;
// The graduated motor patterns of a source: due ones first, then the
// longest graduated first. No `nowMs`: the current time.
std::vector<drill_celebration_queries::GraduatedPattern> fetchGraduatedPathologyPatterns(
    const std::string& inputSourceId, Connection& db, std::optional<std::int64_t> nowMs = std::nullopt);

}  // namespace tarnwick::mastery_queries
