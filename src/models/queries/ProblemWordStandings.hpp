#pragma once

// Where each word of the problem-word window stands: the few figures of its
// attempts that the ranking needs, kept instead of the month of attempts.
// Standings grow by the attempts typed since and move on with the window by
// taking away the attempts its start passed, each exactly as a fresh read of
// the new window would give them, so a later ranking reads only those rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "models/queries/ProblemWordQueries.hpp"

namespace tarnwick::problem_word_standings {

// The settings key prefix of the standings kept across launches.
inline constexpr const char* kKeyPrefix = "problem_words_standings_v1_";

// The text without its apostrophes (' and ’).
std::string withoutApostrophes(std::string text);
// A word's problem-word key, as the engine's
// LOWER(REPLACE(REPLACE(final_word, '''', ''), '’', '')) gives it: the
// apostrophes removed in that order, then ASCII letters lower-cased.
std::string problemWordKey(std::string text);

// One attempt of a word as read; its written form and mistype are indexes
// into the word's own lists, so a month costs a few bytes a row.
struct WindowAttempt {
    std::int64_t id = 0;
    std::int64_t timestamp = 0;
    std::uint32_t form = 0;
    std::int32_t mistype = -1;  // corrected attempts only
    bool corrected = false;
    bool misspelled = false;
    bool passive = false;  // otherwise a clean drill attempt
    bool hasError() const { return corrected || misspelled; }
};

// The attempts read of one problem-word key (lower-cased, apostrophes removed).
struct WordAttempts {
    std::vector<std::string> forms;
    std::vector<std::string> mistypes;
    std::vector<WindowAttempt> attempts;

    static std::size_t indexOf(std::vector<std::string>& texts, std::string_view text);
};

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

using AttemptsByWord = std::unordered_map<std::string, WordAttempts, KeyHash, std::equal_to<>>;

// Attempts read from the window's rows.
struct WindowRead {
    AttemptsByWord attempts;
    // Whether a legacy row was read, which counts or not by its classification.
    bool classificationDecides = false;
    std::int64_t lastId = 0;  // of the rows read
};

// Adds `other`'s attempts to `into`.
void mergeWindowRead(WindowRead& into, WindowRead other);

// An attempt's place in time: newer is the later timestamp, then the greater id.
struct Stamp {
    std::int64_t timestamp = 0;
    std::int64_t id = 0;
    bool newerThan(const Stamp& other) const {
        return timestamp != other.timestamp ? timestamp > other.timestamp : id > other.id;
    }
    bool operator==(const Stamp&) const = default;
};

struct RecentAttempt {
    Stamp at;
    std::uint32_t form = 0;
    bool corrected = false;
    bool misspelled = false;
    bool hasError() const { return corrected || misspelled; }
    bool operator==(const RecentAttempt&) const = default;
};

struct FormStanding {
    std::string text;
    std::int64_t passive = 0;  // real-typing attempts in the window
    Stamp newestPassive;       // while there are any
    // The newest clean drill after the word's newest real error (any, when none).
    std::optional<Stamp> newestDrill;
    bool operator==(const FormStanding&) const = default;
};

// One word in the window. The ranking counts real typing, and clean drills
// after the newest real error; of these it weighs the newest ten.
struct WordStanding {
    std::vector<FormStanding> forms;
    std::vector<std::pair<std::string, std::int64_t>> mistypes;  // corrected first attempts, counted
    std::int64_t usage = 0;                                      // real typing
    std::int64_t lastSeen = 0;
    std::int64_t errors = 0;                   // of real typing
    std::int64_t latestError = 0;              // while there are errors
    // The times of the two newest errors of real typing, newest first: the
    // recent part holds two errors or more when the second lies in it. Moving
    // the window on takes away the oldest errors only, so these stay while
    // they are in it.
    std::vector<std::int64_t> newestErrors;
    std::vector<RecentAttempt> newestPassive;  // newest first, at most ten
    std::vector<RecentAttempt> newestDrills;   // after the latest error, newest first, at most ten
    bool operator==(const WordStanding&) const = default;
};

struct WindowStandings {
    std::int64_t windowStart = 0;
    std::int64_t recentStart = 0;
    std::int64_t lastId = 0;  // of the rows taken in
    bool classificationDecides = false;
    std::unordered_map<std::string, WordStanding, KeyHash, std::equal_to<>> words;
    bool operator==(const WindowStandings&) const = default;
};

// The standings of `read`, all of whose attempts lie from `windowStart` on.
WindowStandings standingsOf(const WindowRead& read, std::int64_t windowStart, std::int64_t recentStart);
// Takes in the attempts of rows after the standings' last id; those before
// the window's start are left out.
void grow(WindowStandings& standings, const WindowRead& added);
// Moves the window on to start at `windowStart` (and its recent part at
// `recentStart`, as far on): `passed` holds the rows taken in before, from
// the old start of the window to the new one.
void moveOn(WindowStandings& standings, std::int64_t windowStart, std::int64_t recentStart, const WindowRead& passed);

// The ranked problem words that `allowedWords` holds, at most `limit`, of
// the `candidateLimit` highest-priority words.
std::vector<problem_word_queries::ProblemWord> rank(const WindowStandings& standings,
                                                    const std::unordered_set<std::string>& allowedWords,
                                                    std::int64_t limit, std::int64_t candidateLimit);

// A compact text of the standings, with `token`; none when `text` is not a
// whole record.
std::string encode(const WindowStandings& standings, const std::string& token);
std::optional<std::pair<WindowStandings, std::string>> decode(std::string_view text);

}  // namespace tarnwick::problem_word_standings
