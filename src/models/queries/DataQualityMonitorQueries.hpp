#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The data-quality rules' reads. Each runs one statement inside the caller's
// read and throws the database's error unchanged.
namespace tarnwick {
class Connection;
}

namespace tarnwick::data_quality_monitor_queries {

// One input source and layout family of the key transitions' classification
// coverage.
struct CoverageRow {
    std::optional<std::string> inputSourceId;
    std::optional<std::string> layoutFamily;
    std::int64_t transitionCount = 0;  // 0 where none is stored
    double anomalyPercent = 0;         // unmapped or unclassified, 0 where none is stored
};
// `visit` for each row of the coverage with at least `volumeFloor`
// transitions and `anomalyThreshold` percent of anomalies, as the statement
// gives them. Prepared afresh.
void forEachLowCoverage(Connection& db, std::int64_t volumeFloor, double anomalyThreshold,
                        const std::function<void(const CoverageRow&)>& visit);

}  // namespace tarnwick::data_quality_monitor_queries
