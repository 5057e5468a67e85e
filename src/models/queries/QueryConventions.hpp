#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/Connection.hpp"
#include "models/db/Statement.hpp"

namespace tarnwick::query_conventions {

// What every query area writes the same way: the scope of an input source,
// the user's own passive typing, local days of stored times, and the reading
// of lenient columns. The texts are fixed SQL for fixed columns, never input.

// Words typed in the application's own drills carry this bundle id.
inline constexpr std::string_view kDrillBundleId = "com.tarnwick.drill";

// A condition on input_source_id and its one argument. An empty id also
// matches rows stored without a source.
struct InputSourceScope {
    std::string clause;
    std::string argument;
};
InputSourceScope inputSourceScopeClause(const std::string& inputSourceId,
                                        const std::optional<std::string>& alias = std::nullopt);
// The user's own passive typing among word_events, as one parenthesised
// block followed by the drill exclusion; every column prefixed by `alias.`
// when an alias is given. Fixed text only.
std::string passiveWordEventPredicate(std::string_view alias = {});
// A condition that `column` (milliseconds since 1970) falls on the local
// day of a "yyyy-MM-dd" key: a time range the timestamp index can use,
// the local day and an hour each side, then the exact day test.
// Its three parameters each take the day key. Fixed text for a fixed column.
std::string localDayMatch(std::string_view column);
// A condition that `column`'s local day is on or after the local day of a
// time in milliseconds: a time range from two days before it, which the
// timestamp indexes can use, then the rows up to two days after it from
// the bound on, or by the exact day test where there is none. Its two
// parameters, numbered `firstParameter` and the next, take the time and
// `localDayOnOrAfterBound` of it.
std::string localDayOnOrAfterTime(std::string_view column, int firstParameter);
// Its test alone, for rows the query bounds at or after the time less
// `kLocalDaySlackMs` itself: a second lower bound on the column would leave
// the index to seek by either.
std::string localDayOnOrAfterTest(std::string_view column, int firstParameter);
// The first time whose local day is that of `timeMs`, when the zone keeps
// one offset for two days each side of it (from then on every later time
// is on or after that day); none near a change of offset.
std::optional<std::int64_t> localDayOnOrAfterBound(std::int64_t timeMs);
// How long before the time that range starts.
inline constexpr std::int64_t kLocalDaySlackMs = 172'800'000;
// A closed day's counts are kept only once this long has passed since its
// end: a word's spelling and classification are written a moment after it.
inline constexpr std::int64_t kDaySettledMs = 600'000;
// The lower bound of a query that takes `localDayOnOrAfterTest` with its own
// start `fromMs`: that start, or the slack before `timeMs` where it is earlier.
inline std::int64_t localDayOnOrAfterFrom(std::int64_t timeMs, std::int64_t fromMs) {
    return fromMs > timeMs - kLocalDaySlackMs ? fromMs : timeMs - kLocalDaySlackMs;
}
// The local day keys ("yyyy-MM-dd", as SQLite's 'localtime' gives them) of
// the word_events rows matching `condition` (with one text parameter per
// entry of `arguments`) at or after `fromMs` (and before `untilMs`, when
// given), ascending. One index seek per day rather than a pass over every row.
std::vector<std::string> fetchLocalDaysOfWordEvents(Connection& db, const std::string& condition,
                                                    const std::vector<std::string>& arguments,
                                                    std::optional<std::int64_t> fromMs = std::nullopt,
                                                    std::optional<std::int64_t> untilMs = std::nullopt);
// The same days handed to `visit` one at a time, as each is found; false from
// it stops the listing there.
void visitLocalDaysOfWordEvents(Connection& db, const std::string& condition, const std::vector<std::string>& arguments,
                                const std::function<bool(const std::string&)>& visit);
// A sum or average that may come back as real or integer; anything else 0.0.
double lenientDouble(const Statement& row, int column);
// The same, none for NULL.
std::optional<double> lenientOptionalDouble(const Statement& row, int column);
// A text column without a copy (valid until the next step); none for NULL.
std::optional<std::string_view> optionalTextView(const Statement& row, int column);
// One "?" per value, for joining with "," inside "IN (...)".
std::vector<std::string> sqlPlaceholders(std::size_t count);
template <typename Set>
std::vector<std::string> sqlPlaceholders(const Set& values) {
    return sqlPlaceholders(values.size());
}
template <typename Set>
Set nonEmptyDayKeys(Set dayKeys) {
    dayKeys.erase(std::string());
    return dayKeys;
}
// Milliseconds since 1970 of a time point, toward zero.
std::int64_t millisecondsSince1970(std::chrono::system_clock::time_point time);

}  // namespace tarnwick::query_conventions
