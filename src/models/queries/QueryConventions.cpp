#include "models/queries/QueryConventions.hpp"

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>

#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick::query_conventions {

InputSourceScope inputSourceScopeClause(const std::string& inputSourceId, const std::optional<std::string>& alias) {
    const std::string column = alias ? *alias + ".input_source_id" : std::string("input_source_id");
    if (!inputSourceId.empty()) return {column + " = ?", inputSourceId};
    return {"(" + column + " = ? OR " + column + " IS NULL)", std::string()};
}

std::string passiveWordEventPredicate(std::string_view alias) {
    const std::string p = alias.empty() ? std::string() : std::string(alias) + ".";
    return "((" + p +
           "event_source = 'passive'\n"
           " OR (" +
           p + "event_source = 'legacy' AND " + p +
           "classification_source IN ('legacy_detect', 'pipeline_v1'))\n"
           " OR (" +
           p + "event_source IS NULL AND " + p +
           "classification_source = 'legacy_detect'))\n"
           " AND (" +
           p + "app_bundle_id IS NULL OR " + p + "app_bundle_id != 'com.tarnwick.drill'))";
}

double lenientDouble(const Statement& row, int column) {
    switch (row.columnType(column)) {
        case Statement::ValueType::real: return row.columnDouble(column);
        case Statement::ValueType::integer: return static_cast<double>(row.columnInt64(column));
        default: return 0.0;
    }
}

std::optional<double> lenientOptionalDouble(const Statement& row, int column) {
    if (row.isNull(column)) return std::nullopt;
    return lenientDouble(row, column);
}

std::optional<std::string_view> optionalTextView(const Statement& row, int column) {
    if (row.isNull(column)) return std::nullopt;
    return row.columnTextView(column);
}

std::vector<std::string> sqlPlaceholders(std::size_t count) { return std::vector<std::string>(count, "?"); }

std::int64_t millisecondsSince1970(std::chrono::system_clock::time_point time) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return micros / 1000;  // integer division truncates toward zero
}

std::string localDayMatch(std::string_view column) {
    const std::string c(column);
    // SQLite's own local midnights ('utc' reads the date as local time), an
    // hour wider each side for a day that a clock change lengthens or cuts.
    return "(" + c + " >= (CAST(strftime('%s', ?, 'utc') AS INTEGER) - 3600) * 1000 AND " + c +
           " < (CAST(strftime('%s', ?, '+1 day', 'utc') AS INTEGER) + 3600) * 1000 AND date(" + c +
           " / 1000, 'unixepoch', 'localtime') = ?)";
}

std::string localDayOnOrAfterTime(std::string_view column, int firstParameter) {
    const std::string c(column);
    const std::string time = "?" + std::to_string(firstParameter);
    const std::string slack = std::to_string(kLocalDaySlackMs);
    // A row's local day is looked up only near the time (a local day never
    // falls two days behind it), and only when the zone's offset changes
    // there: each lookup is a C-library call that takes a lock of the whole
    // process, which the readers and the fills beside it share.
    return "(" + c + " >= " + time + " - " + slack + " AND " + localDayOnOrAfterTest(column, firstParameter) + ")";
}

std::string localDayOnOrAfterTest(std::string_view column, int firstParameter) {
    const std::string c(column);
    const std::string time = "?" + std::to_string(firstParameter);
    const std::string bound = "?" + std::to_string(firstParameter + 1);
    const std::string slack = std::to_string(kLocalDaySlackMs);
    return "(" + c + " >= " + time + " + " + slack + " OR " + c + " >= " + bound + " OR (" + bound +
           " IS NULL AND date(" + c + " / 1000, 'unixepoch', 'localtime') >= date(" + time +
           " / 1000, 'unixepoch', 'localtime')))";
}

std::optional<std::int64_t> localDayOnOrAfterBound(std::int64_t timeMs) {
    constexpr std::int64_t kHourSeconds = 3'600, kDaySeconds = 86'400;
    const std::int64_t seconds = timeMs / 1000;  // as SQLite divides
    const std::int64_t slackSeconds = kLocalDaySlackMs / 1000;
    // Within the years the C library converts exactly, as SQLite does.
    if (seconds - slackSeconds < 0 || seconds + slackSeconds > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    const auto offsetAt = [](std::int64_t at) -> std::optional<long> {
        const std::time_t t = static_cast<std::time_t>(at);
        std::tm local{};
        if (!localtime_r(&t, &local)) return std::nullopt;
        return local.tm_gmtoff;
    };
    const auto offset = offsetAt(seconds);
    if (!offset) return std::nullopt;
    // The zone keeps one offset over the slack each side, hour by hour: the
    // local day then grows with the time, and its first second is the bound.
    for (std::int64_t at = seconds - slackSeconds; at <= seconds + slackSeconds; at += kHourSeconds) {
        if (offsetAt(at) != offset) return std::nullopt;
    }
    if (offsetAt(seconds + slackSeconds) != offset) return std::nullopt;
    const std::int64_t localSeconds = seconds + *offset;
    const std::int64_t dayStart = (localSeconds - localSeconds % kDaySeconds) - *offset;
    return dayStart * 1000;
}

namespace {

// Visits the days until `visit` returns false.
void walkLocalDaysOfWordEvents(Connection& db, const std::string& condition, const std::vector<std::string>& arguments,
                               std::optional<std::int64_t> fromMs, std::optional<std::int64_t> untilMs,
                               const std::function<bool(std::string)>& visit) {
    // Converting every row's time to its day would hold the connection for
    // tens of seconds on a long history; a seek per day takes milliseconds.
    auto statement = db.prepare(
        "SELECT timestamp, date(timestamp / 1000, 'unixepoch', 'localtime') FROM word_events "
        "WHERE (" +
        condition + ") AND timestamp >= ? ORDER BY timestamp ASC LIMIT 1");
    std::optional<std::string> last;
    std::int64_t cursor = fromMs.value_or(std::numeric_limits<std::int64_t>::min());
    while (true) {
        statement.reset();
        for (std::size_t i = 0; i < arguments.size(); ++i) statement.bind(static_cast<int>(i) + 1, arguments[i]);
        statement.bind(static_cast<int>(arguments.size()) + 1, cursor);
        if (!statement.step()) break;
        const std::int64_t timestamp = statement.columnInt64(0);
        if (timestamp == std::numeric_limits<std::int64_t>::max()) break;
        if (untilMs && timestamp >= *untilMs) break;
        if (statement.columnType(1) != Statement::ValueType::text) {
            cursor = timestamp + 1;
            continue;
        }
        std::string day = statement.columnText(1);
        const auto window = localDayWindow(day);
        // Past the day's end; row by row only where the two clocks disagree.
        cursor = window && window->endMs > timestamp ? window->endMs : timestamp + 1;
        if (last == day) continue;
        last = day;
        if (!visit(std::move(day))) return;
    }
}

}  // namespace

std::vector<std::string> fetchLocalDaysOfWordEvents(Connection& db, const std::string& condition,
                                                    const std::vector<std::string>& arguments,
                                                    std::optional<std::int64_t> fromMs,
                                                    std::optional<std::int64_t> untilMs) {
    std::vector<std::string> days;
    walkLocalDaysOfWordEvents(db, condition, arguments, fromMs, untilMs, [&](std::string day) {
        days.push_back(std::move(day));
        return true;
    });
    return days;
}

void visitLocalDaysOfWordEvents(Connection& db, const std::string& condition, const std::vector<std::string>& arguments,
                                const std::function<bool(const std::string&)>& visit) {
    walkLocalDaysOfWordEvents(db, condition, arguments, std::nullopt, std::nullopt,
                              [&](std::string day) { return visit(day); });
}

}  // namespace tarnwick::query_conventions
