#include "shared/DayKey.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace tarnwick {

std::string formatDayKey(double secondsSince1970) {
    if (!std::isfinite(secondsSince1970)) return "1970-01-01";
    const std::time_t seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return "1970-01-01";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

}  // namespace tarnwick
