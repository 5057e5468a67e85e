#pragma once

namespace tarnwick {

class Connection;

// The SQL face of `formatDayKey`: tarnwick_day_key(seconds since 1970) returns
// the "yyyy-MM-dd" day key in the local time zone as it was when the function
// was registered; NULL for NULL.
inline constexpr const char* kDayKeySqlFunctionName = "tarnwick_day_key";

// Makes tarnwick_day_key available on `connection`. Throws `DatabaseError`.
void registerDayKeySqlFunction(Connection& connection);

}  // namespace tarnwick
