#pragma once

namespace tarnwick {

// The trends tab's ranges, in picker order ("7d", "30d", "90d", "All").
enum class TimeRange { sevenDays, thirtyDays, ninetyDays, all };

}  // namespace tarnwick
