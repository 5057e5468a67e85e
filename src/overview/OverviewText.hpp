#pragma once

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>

#include "shared/Formatters.hpp"

namespace tarnwick::overview_text {

// The local day key ("yyyy-MM-dd") of a time in milliseconds since 1970.
inline std::string dayKeyAt(std::int64_t ms) {
    return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
}

// Fixed-point text in the C locale, whatever the user's locale.
inline std::string fixed(double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace tarnwick::overview_text
