#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vocabulary/ErrorType.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::error_type_stats_queries {

// The error-type statistics that a word's classification adds to: the day's
// counters and the per-key counts. Run inside the classifier's write.

// One error kind counted on one key character.
struct ErrorTypeKeyAttribution {
    std::string keyCharacter;
    ErrorType kind = ErrorType::substitution;
    bool operator==(const ErrorTypeKeyAttribution&) const = default;
};
// Adds the counted kinds to the daily_stats row of the day and source,
// creating the row when there is none; an empty list does nothing.
void fetchDailyStatRow(const std::string& dayKey, const std::string& inputSourceId, const std::vector<ErrorType>& kinds,
                       Connection& db);
// The key each counted kind is charged to: the error keys by position
// (the first when there are fewer), else the intended keys; a
// transposition with two error keys is charged to both.
std::vector<ErrorTypeKeyAttribution> errorTypeKeyAttributions(
    const std::vector<ErrorType>& kinds, const std::optional<std::vector<std::string>>& errorKeys,
    const std::optional<std::vector<std::string>>& intendedKeys);
// Adds the stored kinds of one word event to the keycode -1 rows of
// key_stats_v2. Unreadable error columns change nothing; drill words are
// not counted.
void applyErrorTypeKeyStats(std::int64_t wordEventId, Connection& db);

}  // namespace tarnwick::error_type_stats_queries
