#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/records/SettingsRecords.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::spelling_queries {

// Spelling fixes of stored words and the learned words.
//
// Plain functions of the connection the caller holds (inside its read or
// write); each throws the error of the first failing statement.

// Marks the word event misspelled, counts it for the day and tracks the
// word as a learning candidate. Returns true when this call learned it.
bool recordMisspelling(Connection& db, std::int64_t wordEventId, const std::string& dayKey,
                       const std::string& inputSourceId, std::string_view word);
void setMatchedLanguage(Connection& db, std::int64_t wordEventId, const LanguageCode& language);
// One less misspelled word for the day, never below 0.
void decrementMisspelledWords(Connection& db, const std::string& dayKey, const std::string& inputSourceId);
void markRealWord(Connection& db, std::int64_t wordEventId, const LanguageCode& language);
// Clears the flag of passive word events with these final words (exact
// match), all bound in one statement; the caller keeps the list within
// the engine's parameter limit. An empty list runs nothing.
void clearMisspelledFlags(Connection& db, const std::vector<std::string>& finalWords);
// The learned words, ordered by word.
std::vector<LearnedWord> fetchLearnedWords(Connection& reader);
void addLearnedWord(Connection& db, std::string_view word);
void removeLearnedWord(Connection& db, std::string_view word);
// A stored contraction typed without apostrophe in its written form, in
// the case the user typed it; any other word unchanged.
std::string displayWord(std::string_view word);
// The sightings needed before a misspelled word is learned by itself.
inline constexpr std::int64_t kAutoLearnOccurrences = 5;
inline constexpr std::int64_t kAutoLearnDistinctDays = 2;

}  // namespace tarnwick::spelling_queries
