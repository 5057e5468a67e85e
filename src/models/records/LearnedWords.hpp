#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

// The user's own dictionary in learned_words. Every operation lower-cases the
// word first. `today` is the local day key, `nowMs` the time in milliseconds.
namespace LearnedWords {

// Sightings needed before a misspelled word is learned, and on how many days.
inline constexpr std::int64_t kPromotionOccurrences = 5;
inline constexpr std::int64_t kPromotionDistinctDays = 2;

// Counts one sighting of a word judged misspelled. A word already learned or
// removed is left alone; a word reaching the promotion thresholds and not in
// `neverLearn` becomes learned. Returns true when this sighting learned it.
bool recordMisspelling(Connection& db, std::string_view word, const std::string& today, std::int64_t nowMs,
                       const std::unordered_set<std::string>& neverLearn);

// The user adds a word by hand (trimmed of blanks and line breaks): learned,
// manually added, counts 0, overwriting any row of the word. Nothing is written
// for a word that is empty after trimming; returns whether a word was saved.
bool addManually(Connection& db, std::string_view word, const std::string& today, std::int64_t nowMs);

// The user removes a word: the row stays, with `removedAt` set and `learnedAt`
// cleared, so the automatic tracking never learns it again. Returns false when
// the word has no row.
bool remove(Connection& db, std::string_view word, std::int64_t nowMs);

// The learned words (learned, not removed), as records.
std::vector<LearnedWord> fetchLearned(Connection& db);

}  // namespace LearnedWords

}  // namespace tarnwick
