#include "models/queries/DrillSessionReadQueries.hpp"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <memory>

#include "models/DatabaseManager.hpp"
#include "models/QueryRowColumns.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick::drill_session_read_queries {
namespace {

constexpr const char* kGauntletRun = "(drill_format = 'gauntlet' OR drill_type = 'fingerDrill')";
constexpr std::int64_t kLatestDrillSessionCount = 16;

// The current locale's calendar in the current time zone at `nowMs`, with the
// time of day cleared; none when the calendar cannot be built.
std::unique_ptr<icu::Calendar> localMidnightCalendar(std::int64_t nowMs) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::createDefault(), status));
    if (U_FAILURE(status) || !calendar) return nullptr;
    calendar->setTime(static_cast<UDate>(nowMs), status);
    for (const auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) calendar->set(field, 0);
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

std::int64_t calendarMilliseconds(icu::Calendar& calendar, std::int64_t fallback) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate time = calendar.getTime(status);
    return U_FAILURE(status) ? fallback : static_cast<std::int64_t>(time);
}

}  // namespace

std::int64_t startOfDayMs(std::int64_t nowMs) {
    auto calendar = localMidnightCalendar(nowMs);
    return calendar ? calendarMilliseconds(*calendar, nowMs) : nowMs;
}

std::int64_t startOfWeekMs(std::int64_t nowMs) {
    auto calendar = localMidnightCalendar(nowMs);
    if (!calendar) return nowMs;
    UErrorCode status = U_ZERO_ERROR;
    const int weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    const int firstWeekday = calendar->getFirstDayOfWeek(status);
    if (U_FAILURE(status)) return nowMs;
    calendar->add(UCAL_DATE, -((weekday - firstWeekday + 7) % 7), status);
    // The day's midnight again: a daylight-saving change in between moves it.
    for (const auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) calendar->set(field, 0);
    return U_FAILURE(status) ? nowMs : calendarMilliseconds(*calendar, nowMs);
}

std::vector<DrillSession> fetchRecentDrillSessions(Connection& reader, const std::string& drillType,
                                                   std::int64_t limit) {
    return fetchRecords<DrillSession>(reader,
                                      "SELECT * FROM drill_sessions WHERE drill_type = ? ORDER BY timestamp DESC "
                                      "LIMIT ?",
                                      drillType, limit);
}

std::vector<DrillSession> fetchLatestDrillSessions(Connection& reader) {
    return fetchRecords<DrillSession>(reader, "SELECT * FROM drill_sessions ORDER BY timestamp DESC LIMIT ?",
                                      kLatestDrillSessionCount);
}

std::optional<std::int64_t> fetchGauntletPersonalBest(Connection& reader, const std::string& targets) {
    auto statement = reader.prepare(std::string("SELECT MIN(duration_ms) AS pb FROM drill_sessions WHERE ") +
                                    kGauntletRun +
                                    " AND targets = ? AND accuracy_pct >= 80.0"
                                    // A run left early is stored too, and its short time is no best.
                                    " AND (completion_reason IS NULL OR completion_reason != 'manualExit')");
    statement.bind(1, targets);
    if (!statement.step()) return std::nullopt;
    const QueryRowColumns columns(statement);
    return columns.optionalInteger(statement, "pb");
}

std::int64_t countGauntletSessionsSince(Connection& reader, const std::string& targets, std::int64_t sinceMs) {
    auto statement = reader.prepare(std::string("SELECT COUNT(*) AS count FROM drill_sessions WHERE ") + kGauntletRun +
                                    " AND targets = ? AND timestamp >= ?");
    statement.bindAll(targets, sinceMs);
    if (!statement.step()) return 0;
    return QueryRowColumns(statement).integer(statement, "count");
}

std::int64_t countGauntletSessionsThisWeek(DatabaseManager& manager, const std::string& targets) {
    auto pool = manager.requireReader();
    const std::int64_t weekStart = startOfWeekMs(currentTimeMs());
    return pool->read([&](Connection& reader) { return countGauntletSessionsSince(reader, targets, weekStart); });
}

std::int64_t fetchDrillDurationSinceMs(Connection& reader, std::int64_t sinceMs) {
    auto statement =
        reader.prepare("SELECT COALESCE(SUM(duration_ms), 0) as total FROM drill_sessions WHERE timestamp >= ?");
    statement.bind(1, sinceMs);
    if (!statement.step()) return 0;
    return QueryRowColumns(statement).integer(statement, "total");
}

std::int64_t fetchTodayDrillDurationMs(DatabaseManager& manager) {
    auto pool = manager.requireReader();
    const std::int64_t todayStart = startOfDayMs(currentTimeMs());
    return pool->read([&](Connection& reader) { return fetchDrillDurationSinceMs(reader, todayStart); });
}

}  // namespace tarnwick::drill_session_read_queries
