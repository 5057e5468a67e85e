#include "shared/Formatters.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace tarnwick {

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

UDate toUDate(std::chrono::system_clock::time_point time) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

std::chrono::system_clock::time_point fromUDate(UDate date) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double, std::milli>(date)));
}

std::unique_ptr<icu::TimeZone> localZone() { return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault()); }

// printf's rounding of `value` with `format`, and the number it shows.
std::string printed(const char* format, double value, double& shown) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    shown = std::strtod(buffer, nullptr);
    return buffer;
}

}  // namespace

CivilDate civilDateFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

std::string formatDayKey(std::chrono::system_clock::time_point time, const icu::TimeZone& zone) {
    const UDate date = toUDate(time);
    int32_t rawOffset = 0, dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(date, /*local=*/false, rawOffset, dstOffset, status);
    if (U_FAILURE(status)) return "1970-01-01";
    const auto localMs = static_cast<std::int64_t>(date) + rawOffset + dstOffset;
    const CivilDate civil = civilDateFromDays(floorDivide(localMs, kMillisecondsPerDay));
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(civil.year), civil.month,
                  civil.day);
    return buffer;
}

std::string formatDayKey(std::chrono::system_clock::time_point time) { return formatDayKey(time, *localZone()); }

std::string formatCompactDuration(double seconds) {
    std::int64_t s = 0;
    if (std::isfinite(seconds) && seconds > 0) {
        s = seconds >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(seconds);
    }
    if (s < 60) return std::to_string(s) + "s";
    if (s < 3600) {
        std::string text = std::to_string(s / 60) + "m";
        if (s % 60 != 0) text += " " + std::to_string(s % 60) + "s";
        return text;
    }
    std::string text = std::to_string(s / 3600) + "h";
    if (s % 3600 >= 60) text += " " + std::to_string(s % 3600 / 60) + "m";
    return text;
}

std::string formatCompactCount(double value) {
    double shown = 0;
    if (!(value >= 10'000)) {  // negative and not-a-number values too
        std::string full = printed("%.0f", value, shown);
        if (!(shown >= 10'000)) return full;  // 9,999.5 rounds up to the next unit
    }
    if (value < 1'000'000) {
        std::string thousands = printed("%.1fk", value / 1'000, shown);
        if (shown < 1'000) return thousands;  // 999,999 rounds up to the next unit
    }
    return printed("%.1fM", value / 1'000'000, shown);
}

std::optional<DateRange> trailingDateRange(std::optional<int> days, std::chrono::system_clock::time_point now,
                                           const icu::TimeZone& zone) {
    if (!days) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone, status);
    if (U_FAILURE(status)) return std::nullopt;
    calendar.setTime(toUDate(now), status);
    if (*days != 0) {
        calendar.add(UCAL_DATE, -*days, status);
    } else {
        calendar.set(UCAL_HOUR_OF_DAY, 0);
        calendar.set(UCAL_MINUTE, 0);
        calendar.set(UCAL_SECOND, 0);
        calendar.set(UCAL_MILLISECOND, 0);
    }
    const UDate start = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return DateRange{fromUDate(start), now};
}

std::optional<DateRange> trailingDateRange(std::optional<int> days, std::chrono::system_clock::time_point now) {
    return trailingDateRange(days, now, *localZone());
}

// "2026-03-05T14:07:09Z": UTC, whole seconds. Plain arithmetic, since
// gmtime_r takes glibc's time-zone lock, which every logging thread would
// contend for; each thread keeps the text of the last second it formatted.
std::string formatIso8601UtcSeconds(std::chrono::system_clock::time_point time) {
    struct Cached {
        std::int64_t second = INT64_MIN;
        char text[48] = {};
    };
    thread_local Cached cached;
    const std::int64_t second =
        std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    if (second != cached.second) {
        const std::int64_t days = (second >= 0 ? second : second - 86399) / 86400;
        const std::int64_t secondOfDay = second - days * 86400;
        const CivilDate date = civilDateFromDays(days);
        std::snprintf(cached.text, sizeof cached.text, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                      static_cast<long long>(date.year), date.month, date.day, static_cast<int>(secondOfDay / 3600),
                      static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
        cached.second = second;
    }
    return cached.text;
}

std::optional<std::int64_t> wholeWpm(std::optional<double> wpm) {
    if (!wpm || !std::isfinite(*wpm)) return std::nullopt;
    return wholeNumberTowardZero(*wpm);
}

std::string wpmFigureText(std::optional<double> wpm) {
    const auto whole = wholeWpm(wpm);
    return whole ? std::to_string(*whole) : std::string("--");
}

std::int64_t wholeNumberTowardZero(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; every double below it converts safely.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace tarnwick
