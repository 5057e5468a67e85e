#pragma once

// The graded words of each closed day of a source, as the overview's word
// accuracy counts them, kept in the encrypted database with where the words
// stood: the rolling windows (the week, the month and the periods before them)
// take their closed days from there and read today's words alone, not a month
// of words twice over at each refresh.
#include <cstdint>
#include <map>
#include <string>

namespace tarnwick {
class Connection;
}

namespace tarnwick::kept_day_word_accuracy {

inline constexpr const char* kKeyPrefix = "day_word_accuracy_kept_v1_";

std::string key(const std::string& inputSourceId);

// A day's counts, with the bounds of the local day they were counted in: in
// another time zone the same key is another span of time.
struct Day {
    std::int64_t gradableWords = 0;
    std::int64_t firstPassMisses = 0;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    bool operator==(const Day&) const = default;
};
using Days = std::map<std::string, Day>;  // by day key

// Where the words stood: `token` says what no new word moves (the caller's:
// rewrites in place, the build, the words left out), `throughId` the newest
// word's id.
struct Stand {
    std::string token;
    std::int64_t throughId = 0;
};
std::int64_t newestWordId(Connection& db);

// The kept days while the record holds at `now`: the same token, no newer
// word than now's, and no word of the source stored since with a time before
// `closedBeforeMs`. Empty when it does not.
Days lookUp(Connection& db, const std::string& inputSourceId, const Stand& now, std::int64_t closedBeforeMs);

std::string encode(const Stand& stand, const Days& days);

}  // namespace tarnwick::kept_day_word_accuracy
