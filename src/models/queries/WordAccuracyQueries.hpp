#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::word_accuracy_queries {

// The word accuracy: the share of gradable words typed right the first time.

struct GradableWordCounts {
    std::int64_t gradableWords = 0;
    std::int64_t firstPassMisses = 0;
    bool operator==(const GradableWordCounts&) const = default;
};
// The words the word accuracy grades, among word_events rows (no alias):
// real or misspelled words outside code and terminals, learned words left out.
std::string gradableWordPredicate();
// Passive gradable words and their first-pass misses; the end is exclusive.
// In one scheduled read of `manager`.
GradableWordCounts fetchGradableWordCounts(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                           std::optional<std::chrono::system_clock::time_point> start = std::nullopt,
                                           std::optional<std::chrono::system_clock::time_point> end = std::nullopt);
GradableWordCounts fetchGradableWordCounts(Connection& connection, const std::optional<std::string>& inputSourceId,
                                           std::optional<std::int64_t> startMs, std::optional<std::int64_t> endMs);
// (local day key, accuracy percent) from `firstDayKey` on, ascending; in one
// scheduled read of `manager`.
std::vector<std::pair<std::string, double>> fetchDailyWordAccuracy(DatabaseManager& manager,
                                                                   const std::string& firstDayKey,
                                                                   const std::optional<std::string>& inputSourceId);

}  // namespace tarnwick::word_accuracy_queries
