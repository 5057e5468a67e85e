#pragma once

#include <cstdint>

// The Trends tab's read of what it watches for change.
namespace tarnwick {
class Connection;
}

namespace tarnwick::trends_store_queries {

// MAX(rowid) of daily_stats plus that of typing_bursts: grows with every new
// row. Throws the first failing statement's error.
std::int64_t changeToken(Connection& db);

}  // namespace tarnwick::trends_store_queries
