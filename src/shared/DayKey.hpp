#pragma once

#include <string>

namespace tarnwick {

// The day key "yyyy-MM-dd" of an instant (seconds since 1970) in the machine's
// current local time zone; "1970-01-01" when the calendar cannot place it.
std::string formatDayKey(double secondsSince1970);

}  // namespace tarnwick
