#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "classification/CorrectionTimeAnalyzer.hpp"
#include "models/queries/MenuBarQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/KeyStat.hpp"

namespace tarnwick {

class Connection;
class KeyboardLayout;

// The tray popup's figures of today for one keyboard layout: Accuracy and
// Time Lost, and the three weakest letter keys. The fetches run on a reader
// connection; the rest is plain computation.
namespace MenuBarFigures {

inline constexpr const char* kTodayStatsObservationID = "menu_bar.today_stats";
inline constexpr const char* kWeakKeysObservationID = "menu_bar.weak_keys";
inline constexpr int kMinimumCleanWordsPerBand = 10;
inline constexpr std::int64_t kMinimumKeyPresses = 20;
inline constexpr std::size_t kShownWeakKeys = 3;

struct TodayFigures {
    std::optional<DailyStat> row;
    std::optional<CorrectionTimeAnalyzer::Cost> cost;
};

struct TodayTexts {
    std::string cleanRate;  // "96.4%", or "--" without words
    std::string timeLost;   // "3m 20s", or "0s" without a cost
    bool operator==(const TodayTexts&) const = default;
};

struct WeakKey {
    int id = 0;             // the key code
    std::string key;        // one upper-case letter
    std::string accuracy;   // "37%"
    bool operator==(const WeakKey&) const = default;
};

// Today's daily row of `layoutID` (the day key of `dayKey`) and the correction
// cost of the window from `windowStartMs` on.
TodayFigures fetchTodayStats(Connection& db, const std::string& layoutID, std::int64_t windowStartMs,
                             const std::string& dayKey);
// The layout's key rows with presses and a key code: the query file's read,
// under the name its callers know.
inline constexpr auto& fetchWeakKeyStats = menu_bar_queries::pressedKeyStats;

TodayTexts todayTexts(const TodayFigures& figures);

// The one-letter label of a key's text: its first character, when that is a
// letter whose lower case is one letter, upper-cased; none otherwise.
std::optional<std::string> keyLabel(const std::string& text);
// The weakest letter keys, lowest mean mastery first (more presses first among
// equals), at most three; keys without a computed mastery, without a slip or
// with a mastery the Keyboard tab rates Good are left out. `layout` (may be null) labels keys by what they type plainly;
// without it the stored characters label them.
std::vector<WeakKey> rankWeakKeys(const std::vector<KeyStat>& rows, const KeyboardLayout* layout);
// A mean mastery as shown: limited to 0..100, truncated, with "%".
std::string masteryPercentText(double meanMastery);

}  // namespace MenuBarFigures

}  // namespace tarnwick
