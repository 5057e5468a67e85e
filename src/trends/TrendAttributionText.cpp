#include "trends/TrendAttributionText.hpp"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace tarnwick {
namespace {

// One "EEE" formatter for every trend view. ICU date formats keep a mutable
// calendar inside, so formatting is serialised.
struct WeekdayFormatter {
    WeekdayFormatter() {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"EEE"), icu::Locale::getDefault(), status);
        if (U_FAILURE(status)) format.reset();
    }
    std::mutex mutex;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

WeekdayFormatter& sharedWeekdayFormatter() {
    static WeekdayFormatter shared;
    return shared;
}

std::string weekdayText(UDate date, const icu::TimeZone& zone) {
    auto& shared = sharedWeekdayFormatter();
    std::lock_guard lock(shared.mutex);
    if (!shared.format) return {};
    shared.format->setTimeZone(zone);
    icu::UnicodeString text;
    shared.format->format(date, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::unique_ptr<icu::Calendar> calendarAt(UDate date, const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone.clone(), icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) return nullptr;
    calendar->setTime(date, status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

bool sameDay(icu::Calendar& a, icu::Calendar& b) {
    UErrorCode status = U_ZERO_ERROR;
    const bool same = a.get(UCAL_ERA, status) == b.get(UCAL_ERA, status) &&
                      a.get(UCAL_EXTENDED_YEAR, status) == b.get(UCAL_EXTENDED_YEAR, status) &&
                      a.get(UCAL_DAY_OF_YEAR, status) == b.get(UCAL_DAY_OF_YEAR, status);
    return U_SUCCESS(status) && same;
}

}  // namespace

std::string drillDayText(double computedAtMs, std::chrono::system_clock::time_point now, const icu::TimeZone& zone) {
    const auto nowMs = static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    auto drilled = calendarAt(computedAtMs, zone);
    auto today = calendarAt(nowMs, zone);
    if (drilled && today) {
        if (sameDay(*drilled, *today)) return "today";
        UErrorCode status = U_ZERO_ERROR;
        today->add(UCAL_DATE, -1, status);
        if (U_SUCCESS(status) && sameDay(*drilled, *today)) return "yesterday";
    }
    return weekdayText(computedAtMs, zone);
}

std::string drillAttributionText(const DrillAttribution& attribution, std::chrono::system_clock::time_point now,
                                 const icu::TimeZone& zone) {
    if (attribution.status == AttributionStatus::noChange) return "No change yet — keep typing naturally";
    char percent[400];
    std::snprintf(percent, sizeof percent, "%.0f", attribution.improvementPct * 100);
    return std::string("↑ ") + percent + "% since drill on " + drillDayText(attribution.computedAt, now, zone);
}

std::optional<std::string> trendTooltipText(const std::optional<std::string>& tooltipText,
                                            const std::optional<DrillAttribution>& attribution,
                                            std::chrono::system_clock::time_point now, const icu::TimeZone& zone) {
    if (tooltipText) return tooltipText;
    if (attribution) return drillAttributionText(*attribution, now, zone);
    return std::nullopt;
}

std::optional<std::string> trendTooltipText(const std::optional<std::string>& tooltipText,
                                            const std::optional<DrillAttribution>& attribution) {
    if (tooltipText || !attribution) return trendTooltipText(tooltipText, attribution, {}, *icu::TimeZone::getGMT());
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return trendTooltipText(tooltipText, attribution, std::chrono::system_clock::now(), *zone);
}

}  // namespace tarnwick
