#include "insight_cards/InsightCalendar.hpp"

#include <cmath>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace tarnwick::insight_calendar {
namespace {

std::unique_ptr<icu::GregorianCalendar> localCalendarAt(TimePoint time) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status)) return nullptr;
    calendar->setTime(static_cast<UDate>(millisecondsOf(time)), status);
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

TimePoint timeOfCalendar(icu::GregorianCalendar& calendar, TimePoint fallback) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate date = calendar.getTime(status);
    if (U_FAILURE(status) || !std::isfinite(date)) return fallback;
    return timeOfMilliseconds(static_cast<std::int64_t>(date));
}

}  // namespace

std::int64_t millisecondsOf(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

TimePoint timeOfMilliseconds(std::int64_t milliseconds) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(milliseconds)));
}

TimePoint startOfDay(TimePoint time) {
    auto calendar = localCalendarAt(time);
    if (!calendar) return time;
    UErrorCode status = U_ZERO_ERROR;
    const int year = calendar->get(UCAL_YEAR, status);
    const int month = calendar->get(UCAL_MONTH, status);
    const int day = calendar->get(UCAL_DATE, status);
    const int era = calendar->get(UCAL_ERA, status);
    if (U_FAILURE(status)) return time;
    calendar->clear();
    calendar->set(UCAL_ERA, era);
    calendar->set(year, month, day, 0, 0, 0);
    return timeOfCalendar(*calendar, time);
}

TimePoint addingDays(TimePoint time, int days) {
    auto calendar = localCalendarAt(time);
    if (!calendar) return time;
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(UCAL_DATE, days, status);
    if (U_FAILURE(status)) return time;
    return timeOfCalendar(*calendar, time);
}

std::string daySeed(TimePoint time) {
    auto calendar = localCalendarAt(time);
    if (!calendar) return "1970-1-1";
    UErrorCode status = U_ZERO_ERROR;
    const int year = calendar->get(UCAL_EXTENDED_YEAR, status);
    const int month = calendar->get(UCAL_MONTH, status) + 1;
    const int day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return "1970-1-1";
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

}  // namespace tarnwick::insight_calendar
