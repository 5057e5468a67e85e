#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "models/RadarFocusSessionQueries.hpp"

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The radar metrics' reads of the focus sessions and the keys' mastery. Each
// runs one statement inside the caller's read, prepared afresh, and throws
// the database's error unchanged.
namespace tarnwick::radar_metrics_queries {

// The speed and start of the closed sessions started from `fromMs` to `toMs`
// with a speed and at least `minimumWords` words.
std::vector<RadarFocusSessionQueries::ConsistencyRow> consistencySessions(Connection& db, std::int64_t fromMs,
                                                                          std::int64_t toMs, std::int64_t minimumWords);

// A key's code, mastery and presses; each none where NULL or not a number of
// its kind (the mastery may be stored as an integer).
struct KeyMastery {
    std::optional<std::int64_t> keycode;
    std::optional<double> mastery;
    std::optional<std::int64_t> presses;
};
// The pressed keys with a mastery and a key code.
void forEachKeyMastery(Connection& db, const std::function<void(const KeyMastery&)>& visit);

}  // namespace tarnwick::radar_metrics_queries
