#pragma once

#include <cstdint>

// The Insights tab's read of what it watches for change.
namespace tarnwick {
class Connection;
}

namespace tarnwick::insights_snapshot_queries {

// The value that moves whenever the tab has something new to show: the sum of
// the newest word, burst and daily-stat row ids, the newest materialized card
// time and the newest successful unlock evaluation. Throws the first failing
// statement's error.
std::int64_t changeFingerprint(Connection& db);

}  // namespace tarnwick::insights_snapshot_queries
