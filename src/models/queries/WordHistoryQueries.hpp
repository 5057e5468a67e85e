#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/records/KeystrokeReplay.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::word_history_queries {

// The history of single words: their error trends, when each was last
// drilled, and the replay of a corrected occurrence.

struct WordTrendSignal {
    double recentErrorRate = 0;               // weighted, over the newest 10 occurrences
    std::optional<double> previousErrorRate;  // the 10 before them; none with 10 or fewer
    bool operator==(const WordTrendSignal&) const = default;
};
// Lower case without apostrophes (' and U+2019): the key of the trends.
std::string normalizedHistoryWord(std::string_view word);
// Keyed by normalised word; words without passive occurrences have no entry.
// Reads through `manager`'s reader.
std::map<std::string, WordTrendSignal> fetchWordTrendSignals(
    DatabaseManager& manager, const std::vector<std::string>& words,
    const std::optional<std::string>& inputSourceId = std::nullopt);
// The newest drill occurrence of each word typed under the source, matched exactly.
std::map<std::string, std::int64_t> fetchLastDrilledTimestamps(DatabaseManager& manager,
                                                               const std::vector<std::string>& words,
                                                               const std::string& inputSourceId);
// The same of every word drilled under the source.
std::map<std::string, std::int64_t> fetchLastDrilledTimestamps(DatabaseManager& manager,
                                                               const std::string& inputSourceId);
// The entries of `words` in such a map of every drill word.
std::map<std::string, std::int64_t> lastDrilledOf(const std::map<std::string, std::int64_t>& drilled,
                                                  const std::vector<std::string>& words);
// The replay of the newest corrected passive occurrence of `word` that has one.
std::optional<KeystrokeReplay> fetchLatestCorrectedKeystrokeReplay(Connection& reader, const std::string& word);

}  // namespace tarnwick::word_history_queries
