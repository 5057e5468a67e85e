#pragma once

namespace tarnwick {

class Connection;

// The SQL name of `formatDayKey`: tarnwick_day_key(seconds since 1970) returns
// the local "yyyy-MM-dd" day key, NULL for NULL.
inline constexpr const char* kDayKeySqlFunctionName = "tarnwick_day_key";

// Makes tarnwick_day_key available on `connection`. Throws `DatabaseError`.
void registerDayKeySqlFunction(Connection& connection);

}  // namespace tarnwick
