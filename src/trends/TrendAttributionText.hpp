#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <unicode/uversion.h>

#include "models/records/DrillRecords.hpp"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace tarnwick {

// "today", "yesterday" or the abbreviated weekday ("Tue") of the day that
// holds `computedAtMs` (milliseconds since 1970), seen from `now` in `zone`'s
// calendar. The weekday comes from one formatter shared by every caller.
std::string drillDayText(double computedAtMs, std::chrono::system_clock::time_point now, const icu::TimeZone& zone);

// "No change yet — keep typing naturally", or for an improvement
// "↑ 23% since drill on yesterday".
std::string drillAttributionText(const DrillAttribution& attribution, std::chrono::system_clock::time_point now,
                                 const icu::TimeZone& zone);

// What a trend glyph's tooltip says: `tooltipText` unchanged when given, else
// the attribution's text, else none (the glyph then shows no tooltip).
std::optional<std::string> trendTooltipText(const std::optional<std::string>& tooltipText,
                                            const std::optional<DrillAttribution>& attribution,
                                            std::chrono::system_clock::time_point now, const icu::TimeZone& zone);
// The same now, in the local time zone.
std::optional<std::string> trendTooltipText(const std::optional<std::string>& tooltipText,
                                            const std::optional<DrillAttribution>& attribution);

}  // namespace tarnwick
