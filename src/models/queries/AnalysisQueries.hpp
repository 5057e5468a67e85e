#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
struct WordEvent;
}

namespace tarnwick::analysis_queries {

// The reads of the key and key-pair analyses: established and weakest key
// pairs, daily key rows, speed by day, the keyed words behind the key
// reasons, and how often keys, pairs and trigrams were typed and missed in
// a window.

// How often a key, key pair or trigram was typed in a window, and how
// often with an error. Never negative.
struct WindowedImpact {
    std::int64_t occurrences = 0;
    std::int64_t errors = 0;
    bool operator==(const WindowedImpact&) const = default;
};
// Key-pair keys of the impact maps: from, U+001F, to.
std::string transitionImpactKey(std::string_view fromChar, std::string_view toChar);

// Key pairs of the source with at least 20 samples, in no order.
std::vector<LetterTransition> fetchEstablishedLetterTransitions(Connection& reader, const std::string& inputSourceId);
// Established, scored key pairs, weakest first (weakness plus half of a
// recent drop of mastery).
std::vector<LetterTransition> fetchPriorityLetterTransitions(Connection& reader, const std::string& inputSourceId,
                                                             std::int64_t limit);
std::vector<LetterTransition> fetchMasteryScoredLetterTransitions(Connection& reader, const std::string& inputSourceId,
                                                                  std::int64_t minTotalCount);
std::vector<KeyStatDaily> fetchKeyStatDailies(Connection& reader, const std::string& inputSourceId);
// The source's days of a key with at least `minPresses` presses, one at a
// time, with only the date, the key and the press counts read (the rest
// left at their defaults): a heavy typist's years of whole rows are tens of
// megabytes, and reading every column of them is most of the read. The
// table is scanned: through the source's index each row is a seek of its own.
void visitKeyStatDailyPresses(Connection& reader, const std::string& inputSourceId, std::int64_t minPresses,
                              const std::function<void(const KeyStatDaily&)>& visit);
// Day key -> char-weighted WPM of every burst of the day; from `fromDay` on when given.
std::map<std::string, double> fetchWeightedWPMByDate(Connection& reader, const std::string& inputSourceId,
                                                     const std::optional<std::string>& fromDay = std::nullopt);
// The newest kRecentKeyedWordLimit passive words since `days` ago that
// carry their expected keystrokes, newest first.
inline constexpr std::int64_t kRecentKeyedWordLimit = 50'000;
std::vector<WordEvent> fetchRecentKeyedWordEvents(DatabaseManager& manager, const std::string& inputSourceId,
                                                  std::int64_t days);
std::vector<WordEvent> fetchRecentKeyedWordEvents(Connection& reader, const std::string& inputSourceId,
                                                  std::int64_t sinceMs);
// The same words one at a time, with only what the key reasons read: time,
// application, keys and errors; the typed texts and the rest are left
// empty. Fifty thousand whole rows held at once are some 40 MB. A month of
// heavy typing is some 150,000 rows to pass over, so they are read newest
// first in pages of a few days, each through `readPage` (a read of its
// own), until `limit` words came.
using KeyedWordPageRead = std::function<void(const std::function<void(Connection&)>&)>;
void visitRecentKeyedWordEventsForKeyReasons(const KeyedWordPageRead& readPage, const std::string& inputSourceId,
                                             std::int64_t sinceMs, std::int64_t nowMs,
                                             const std::function<void(WordEvent)>& visit,
                                             std::int64_t limit = kRecentKeyedWordLimit);
// Windows start at the local day that holds `sinceMs` and cover whole days.
std::map<std::string, WindowedImpact> fetchWindowedKeyImpacts(Connection& reader, const std::string& inputSourceId,
                                                              std::int64_t sinceMs);
// One key, case-insensitively (ASCII); none when nothing was typed.
std::optional<WindowedImpact> fetchWindowedKeyImpact(Connection& reader, const std::string& inputSourceId,
                                                     const std::string& keyChar, std::int64_t sinceMs);
// Errors of a pair never exceed its occurrences.
std::map<std::string, WindowedImpact> fetchWindowedTransitionImpacts(Connection& reader,
                                                                     const std::string& inputSourceId,
                                                                     std::int64_t sinceMs);
// One pair after lower-casing and folding both characters onto the key
// model; none without a read when either folds to nothing.
std::optional<WindowedImpact> fetchWindowedTransitionImpact(DatabaseManager& manager, const std::string& fromChar,
                                                            const std::string& toChar, std::int64_t sinceMs,
                                                            const std::string& inputSourceId);
// Trigrams of lower-case ASCII letters and apostrophes in passive words;
// a window with an error position in it counts one error.
std::map<std::string, WindowedImpact> fetchWindowedTrigramImpacts(Connection& reader, const std::string& inputSourceId,
                                                                  std::int64_t sinceMs);

}  // namespace tarnwick::analysis_queries
