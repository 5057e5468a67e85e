#include "models/queries/DataQualityMonitorQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::data_quality_monitor_queries {

void forEachLowCoverage(Connection& db, std::int64_t volumeFloor, double anomalyThreshold,
                        const std::function<void(const CoverageRow&)>& visit) {
    auto statement = db.prepare(
        "SELECT input_source_id, classifier_layout_family,\n       n_total, anomaly_pct\n"
        "FROM letter_transitions_classification_coverage\nWHERE n_total >= ? AND anomaly_pct >= ?");
    statement.bindAll(volumeFloor, anomalyThreshold);
    while (statement.step()) {
        visit({statement.column<std::optional<std::string>>(0), statement.column<std::optional<std::string>>(1),
               statement.isNull(2) ? 0 : statement.columnInt64(2),
               statement.isNull(3) ? 0.0 : statement.columnDouble(3)});
    }
}

}  // namespace tarnwick::data_quality_monitor_queries
