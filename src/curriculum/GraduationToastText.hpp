#pragma once

#include <string>
#include <vector>

#include "models/records/DrillRecords.hpp"

namespace tarnwick {

// The message announcing improved patterns, each named in straight double
// quotes: one with its improvement ("th" graduated +25%), two or three by
// name, four or more as a count with the first three. Empty for no records.
std::string graduationToastText(const std::vector<DrillAttribution>& attributions);

}  // namespace tarnwick
