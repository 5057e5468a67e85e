#include "vocabulary/LocalDayWindow.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "shared/Formatters.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace tarnwick {

namespace {

std::optional<int> dayKeyNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<LocalDayWindow> localDayWindow(std::string_view dayKey) {
    if (dayKey.size() != 10 || dayKey[4] != '-' || dayKey[7] != '-') return std::nullopt;
    const auto year = dayKeyNumber(dayKey.substr(0, 4));
    const auto month = dayKeyNumber(dayKey.substr(5, 2));
    const auto day = dayKeyNumber(dayKey.substr(8, 2));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;

    // One calendar a thread, given the default zone at each call: making one
    // reads the locale's data, which costs more than the day's arithmetic,
    // and the Overview asks this of every day of the history.
    UErrorCode status = U_ZERO_ERROR;
    thread_local const std::unique_ptr<icu::GregorianCalendar> shared = [] {
        UErrorCode made = U_ZERO_ERROR;
        auto calendar =
            std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), icu::Locale("en_US_POSIX"), made);
        return U_SUCCESS(made) ? std::move(calendar) : nullptr;
    }();
    if (!shared) return std::nullopt;
    icu::GregorianCalendar& calendar = *shared;
    calendar.adoptTimeZone(icu::TimeZone::createDefault());
    calendar.setLenient(false);
    calendar.clear();
    calendar.set(*year, *month - 1, *day, 0, 0, 0);
    UDate start = calendar.getTime(status);  // rejects 31 February and the like
    if (U_FAILURE(status)) {
        // Or a midnight the clocks jumped over: the date alone is tested
        // again, at noon in UTC, and such a day starts at the jump.
        status = U_ZERO_ERROR;
        calendar.adoptTimeZone(icu::TimeZone::getGMT()->clone());
        calendar.clear();
        calendar.set(*year, *month - 1, *day, 12, 0, 0);
        calendar.getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        calendar.adoptTimeZone(icu::TimeZone::createDefault());
        calendar.setLenient(true);
        calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        const auto midnight = [&](int dayOfMonth) {
            calendar.clear();
            calendar.set(*year, *month - 1, dayOfMonth, 0, 0, 0);
            return calendar.getTime(status);
        };
        start = midnight(*day);
        const UDate next = midnight(*day + 1);
        calendar.setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
        if (U_FAILURE(status)) return std::nullopt;
        return LocalDayWindow{static_cast<std::int64_t>(std::llround(start)),
                              static_cast<std::int64_t>(std::llround(next))};
    }
    // The next day's midnight, not start + 24 h: a clock change would make an
    // hour count twice or not at all.
    calendar.setLenient(true);
    calendar.add(UCAL_DATE, 1, status);
    const UDate end = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return LocalDayWindow{static_cast<std::int64_t>(std::llround(start)), static_cast<std::int64_t>(std::llround(end))};
}

std::optional<std::string> previousDayKey(std::string_view dayKey) {
    const auto window = localDayWindow(dayKey);
    if (!window) return std::nullopt;
    // The last millisecond before the day's midnight lies in the day before.
    return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(window->startMs - 1)));
}

std::int64_t consecutiveDaysEndingAt(const std::vector<std::string>& dayKeys, const std::string& lastDay) {
    std::optional<std::string> expected = lastDay;
    std::int64_t count = 0;
    for (const auto& day : dayKeys) {
        if (!expected || !localDayWindow(day)) break;
        if (day == *expected) {
            ++count;
            expected = previousDayKey(*expected);
        } else if (day < *expected) {
            break;
        }
    }
    return count;
}

}  // namespace tarnwick
