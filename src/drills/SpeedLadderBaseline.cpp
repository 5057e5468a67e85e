#include "drills/SpeedLadderBaseline.hpp"

#include <cmath>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/WeightedWpmQueries.hpp"

namespace tarnwick {

double resolveSpeedLadderBaselineWpm(DatabaseManager& database, const std::string& inputSourceId, double fallback) {
    std::optional<double> wpm;
    try {
        wpm = database.scheduledRead(
            "speed_ladder_baseline.resolve_speed_ladder_baseline_wpm",
            [&](Connection& reader) { return weighted_wpm_queries::fetchAllTimeWeightedWPM(reader, inputSourceId); });
    } catch (const std::exception&) {
        AppLog::error(AppLog::EventID::speedLadderBaselineResolverSpeedLadderBaselineWpmUnavailable, {},
                      std::current_exception());
        return fallback;
    }
    if (wpm && std::isfinite(*wpm) && *wpm > 0) return *wpm;
    return fallback;
}

}  // namespace tarnwick
