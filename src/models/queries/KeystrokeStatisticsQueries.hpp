#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The statistics a stored word adds beyond the batch upserts: its trigram
// stamp in `word_events`, the day's keystroke counters in `daily_stats`, and
// the correct presses of `key_stats_v2` and `key_stats_daily` counted again
// once the word turns out to be a real word. Each runs one cached statement
// on the writer, inside the word's write, and throws the database's error
// unchanged.
namespace tarnwick::keystroke_statistics_queries {

// Stamps the word event as counted in the trigram statistics at `atMs`.
void stampTrigramsAggregated(Connection& db, std::int64_t wordEventId, std::int64_t atMs);

struct KeystrokeCounts {
    std::int64_t total = 0;
    std::int64_t corrections = 0;
    std::int64_t backspaces = 0;
};
// Adds the counts to the source's daily row of `date`, where it has one.
void addDailyKeystrokes(Connection& db, const std::string& date, const std::string& inputSourceId,
                        const KeystrokeCounts& counts);

// Whether the word event is flagged misspelled; false without the event.
bool wordEventMisspelled(Connection& db, std::int64_t wordEventId);

// One correct press of a key, counted again.
struct CorrectPress {
    std::string_view keyChar;
    std::int64_t keycode = 0;
    std::string_view inputSourceId;  // as the key tables store it
    std::int64_t modifierFlags = 0;
};
// Counts the press as correct in the key's row, capped by its presses, with
// its confidence, at `atMs`; a key without presses keeps its row.
void addCorrectKeyPress(Connection& db, const CorrectPress& press, std::int64_t atMs);
// Counts the press as correct in the key's row of `date`, or stores the row with that one press.
void addCorrectDailyKeyPress(Connection& db, const std::string& date, const CorrectPress& press);

}  // namespace tarnwick::keystroke_statistics_queries
