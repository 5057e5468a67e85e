#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/queries/LearnerQueries.hpp"

namespace tarnwick {

class Connection;

// The learner model's window counts over the statistics tables. Window starts
// are compared by local calendar date. Each throws its read error.
namespace learner {

// (occurrences, errors) in a window.
struct WindowCounts {
    std::int64_t occurrences = 0;
    std::int64_t errors = 0;
    bool operator==(const WindowCounts&) const = default;
};

// Separator of a key pair's window-map key: from, U+001F, to.
inline constexpr const char* kPairSeparator = "\x1f";

// Sums that are missing or below zero count 0.
WindowCounts countsOf(const learner_queries::WindowSums& sums);

// key_stats_daily of one key, every letter case.
WindowCounts fetchKeyWindowCount(const std::string& inputSourceId, const std::string& key, std::int64_t sinceMs,
                                 Connection& db);
// By key_char as stored; a NULL or empty key_char is left out.
std::map<std::string, WindowCounts> fetchKeyWindowCounts(const std::string& inputSourceId, std::int64_t sinceMs,
                                                         Connection& db);
// Of the one pair, as stored.
WindowCounts fetchTransitionWindowCount(const std::string& inputSourceId, const std::string& fromChar,
                                        const std::string& toChar, std::int64_t sinceMs, Connection& db);
// By lower-case triple of a-z and the apostrophe, from passive word events and their error positions;
// of the events from `fromMs` until before `untilMs` only, when given.
std::map<std::string, WindowCounts> fetchTrigramWindowCounts(
    const std::string& inputSourceId, std::int64_t sinceMs, Connection& db,
    std::int64_t fromMs = std::numeric_limits<std::int64_t>::min(),
    std::int64_t untilMs = std::numeric_limits<std::int64_t>::max());

// The trigram counts of words added one at a time. A window holds a few
// thousand distinct words in tens of thousands of rows: each word's trigrams
// are worked out once, as the counts they add to and where each starts.
class TrigramWindowTally {
public:
    TrigramWindowTally() = default;
    TrigramWindowTally(const TrigramWindowTally&) = delete;  // its words point into its counts
    TrigramWindowTally& operator=(const TrigramWindowTally&) = delete;
    // A word and its error positions (a JSON array), if any.
    void add(std::string_view finalWord, std::optional<std::string_view> errorPositions);
    // The counts, as the last call.
    std::map<std::string, WindowCounts> take() { return std::move(counts_); }

private:
    using Slots = std::vector<std::pair<WindowCounts*, std::int64_t>>;
    std::map<std::string, WindowCounts> counts_;
    std::unordered_map<std::string, Slots> trigramsOfWord_;
    std::vector<std::int64_t> errorPositions_;
};

}  // namespace learner
}  // namespace tarnwick
