#pragma once

// Each closed day of a source's training window, counted by folded word and
// by trigram, kept in the encrypted database with where the words stood: the
// window takes its closed days from there and reads today's words and the
// days it lacks, not a fortnight of words at each refresh.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {
class Connection;
}

namespace tarnwick::kept_day_window_counts {

inline constexpr const char* kKeyPrefix = "day_window_counts_kept_v1_";

std::string key(const std::string& inputSourceId);

struct Count {
    std::string key;
    std::int64_t occurrences = 0;
    std::int64_t errors = 0;
    bool operator==(const Count&) const = default;
};

// A day's counts with the bounds of the local day they were counted in (in
// another time zone the same key is another span of time), and how many of
// its corrected words were not yet classified: classifying one gives its
// trigrams their errors.
struct Day {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::int64_t unclassified = 0;
    std::vector<Count> words;
    std::vector<Count> trigrams;
    bool operator==(const Day&) const = default;
};
using Days = std::map<std::string, Day>;  // by day key

// Where the words stood: `token` what no new word moves (rewrites in place,
// the learned words, the build, whether the narrow copy is read), `throughId`
// the newest word's id.
struct Stand {
    std::string token;
    std::int64_t throughId = 0;
};
Stand standOf(Connection& db);

// The corrected words not yet classified from `startMs` until before `endMs`,
// of every source; none when their index is not built yet.
std::optional<std::int64_t> unclassifiedBetween(Connection& db, std::int64_t startMs, std::int64_t endMs);

// The kept days that still hold at `now`: the record's token, no newer word
// than now's, no word of the source stored since with a time before
// `closedBeforeMs`, and as many unclassified words as when counted. Empty
// when the record does not hold or does not read as one.
Days lookUp(Connection& db, const std::string& inputSourceId, const Stand& now, std::int64_t closedBeforeMs);

std::string encode(const Stand& stand, const Days& days);

}  // namespace tarnwick::kept_day_window_counts
