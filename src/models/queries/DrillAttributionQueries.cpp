#include "models/queries/DrillAttributionQueries.hpp"

#include <cmath>

#include "models/DatabaseManager.hpp"
#include "models/queries/DrillSessionQueries.hpp"
#include "models/records/DrillRecords.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick::drill_attribution_queries {
namespace {

constexpr const char* kUpdateAttributionSql =
    "UPDATE drill_attributions\n"
    "SET current_value = ?, improvement_pct = ?, occurrences_counted = ?,\n"
    "    computed_at = ?, status = ?\n"
    "WHERE id = ?";

AttributionStatus statusForImprovement(double improvement) {
    return improvement >= kAttributionImprovementThreshold ? AttributionStatus::improved : AttributionStatus::noChange;
}

}  // namespace

std::vector<DrillBaseline> fetchUnattributedBaselines(Connection& reader) {
    return fetchRecords<DrillBaseline>(reader,
                                       "SELECT b.* FROM drill_baselines b\n"
                                       "LEFT JOIN drill_attributions a ON a.drill_baseline_id = b.id\n"
                                       "WHERE a.id IS NULL");
}

void recordDrillAttribution(Connection& db, const DrillBaseline& baseline, double currentValue, double improvement,
                            std::int64_t occurrences, double computedAtMs, AttributionStatus status) {
    if (!baseline.id) return;
    const auto existing =
        fetchRecord<DrillAttribution>(db, "SELECT * FROM drill_attributions WHERE drill_baseline_id = ?", *baseline.id);
    if (existing) {
        db.run(kUpdateAttributionSql, currentValue, improvement, occurrences, computedAtMs, rawValueOf(status),
               *existing->id);
        return;
    }
    DrillAttribution attribution{std::nullopt,         baseline.drillSessionId, *baseline.id, baseline.pattern,
                                 baseline.patternType, baseline.baselineValue,  currentValue, improvement,
                                 occurrences,          computedAtMs,            status,       std::nullopt};
    insertRecord(db, attribution);
}

std::vector<DrillAttribution> fetchAttributionsWithBaseline(Connection& reader) {
    return fetchRecords<DrillAttribution>(reader,
                                          "SELECT a.* FROM drill_attributions a\n"
                                          "JOIN drill_baselines b ON b.id = a.drill_baseline_id");
}

void updateDrillAttributions(Connection& db, const std::vector<DrillAttribution>& attributions) {
    for (const auto& attribution : attributions) {
        const auto baseline = fetchRecordByKey<DrillBaseline>(db, attribution.drillBaselineId);
        if (!baseline || !attribution.id) continue;
        const auto current = drill_session_queries::fetchPatternCurrentValue(
            db, attribution.pattern, attribution.patternType, baseline->inputSourceId);
        if (!current) continue;
        const double improvement = current->value - baseline->baselineValue;
        const std::int64_t occurrences = current->totalCount - baseline->baselineTotalCount;
        const AttributionStatus status = statusForImprovement(improvement);
        if (attribution.status == status &&
            std::abs(attribution.improvementPct - improvement) <= kAttributionRewriteTolerance)
            continue;
        db.run(kUpdateAttributionSql, current->value, improvement, occurrences, currentTimeMs(), rawValueOf(status),
               *attribution.id);
    }
}

void refreshDrillAttributions(DatabaseManager& manager) {
    const auto attributions =
        manager.requireReader()->read([](Connection& reader) { return fetchAttributionsWithBaseline(reader); });
    if (attributions.empty()) return;
    manager.requireWriter()->write([&](Connection& db) { updateDrillAttributions(db, attributions); });
}

std::vector<DrillAttribution> fetchLatestDrillAttributions(Connection& reader, const std::string& inputSourceId) {
    return fetchRecords<DrillAttribution>(reader,
                                          "SELECT a.* FROM drill_attributions a\n"
                                          "JOIN drill_baselines b ON b.id = a.drill_baseline_id\n"
                                          "WHERE b.input_source_id = ?\n"
                                          "  AND a.id = (\n"
                                          "    SELECT a2.id FROM drill_attributions a2\n"
                                          "    JOIN drill_baselines b2 ON b2.id = a2.drill_baseline_id\n"
                                          "    WHERE a2.pattern = a.pattern AND a2.pattern_type = a.pattern_type\n"
                                          "      AND b2.input_source_id = b.input_source_id\n"
                                          "    ORDER BY a2.computed_at DESC\n"
                                          "    LIMIT 1\n"
                                          "  )",
                                          inputSourceId);
}

}  // namespace tarnwick::drill_attribution_queries
