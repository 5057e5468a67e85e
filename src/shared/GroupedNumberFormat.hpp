#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// `value` in the user's locale as a whole decimal number, grouped with ","
// (12,345). One formatter, made on first use and shared by every thread; its
// plain digits when ICU gives no text.
std::string formatGroupedInteger(std::int64_t value);

}  // namespace tarnwick
