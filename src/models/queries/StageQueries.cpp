#include "models/queries/StageQueries.hpp"

#include "models/ConsistencyStatistics.hpp"
#include "models/db/Connection.hpp"

namespace tarnwick::stage_queries {

BurstSpeedPercentile burstWPMPercentile90(Connection& db, std::int64_t startMs, std::int64_t endMs) {
    const auto speeds = db.fetchColumn<double>(
        "SELECT wpm FROM typing_bursts\nWHERE char_count >= ? AND wpm > 0 AND end_ts > ? AND start_ts <= ?",
        std::int64_t{40}, startMs, endMs);
    return {stagePercentile90(speeds), static_cast<std::int64_t>(speeds.size())};
}

}  // namespace tarnwick::stage_queries
